/*
 * Table tests for the external-link policy: accepted web, mail and telephone forms, and refused
 * addresses checked for the shared prefix and a reason fragment.
 */
#include "link_policy.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

TEST(LinkPolicy, AllowsWebMailAndTelephoneLinks) {
  // Includes upper-case schemes, user info, and a bracketed IPv6 host with a port. Also mixed-case
  // mail fields, empty pieces and a fragment after a mail query, and a mailto with only a cc.
  for (const char* url :
       {"https://tallyvane.example/help/a/reviewing-form-34a",
        "http://127.0.0.1:8787/desktop/authorize?challenge=x&device=y", "http://localhost:5173/",
        "HTTPS://Example.com", "https://user@host.example/path", "https://[::1]:8080/",
        "mailto:support@tallyvane.example", "tel:+254700000000",
        "mailto:ops@tallyvane.example?subject=Form%2034A&body=Line%201%0ALine%202&cc=a@x.example"
        "&BCC=b@x.example",
        "mailto:ops@tallyvane.example?subject=&&body=x#top", "mailto:?cc=a@x.example"}) {
    EXPECT_TRUE(check_external_url(url).ok()) << url;
  }
}

// An address and a piece of text that its refusal message must contain.
struct Refusal {
  std::string url;
  const char* reason_part;
};

TEST(LinkPolicy, RefusesEverythingElseWithAReason) {
  // Each row targets one check: the scheme allow list, which quotes the scheme, absolute URL
  // syntax, host presence, and an empty mail address. Others cover the mail field list, with
  // escaped and mixed-case names, then control characters and length.
  const Refusal cases[] = {
      {"", "empty"},
      {"file:///etc/passwd", "not \"file:\""},
      {"javascript:alert(1)", "not \"javascript:\""},
      {"tallyvane://auth?code=1", "not \"tallyvane:\""},
      {"app://localhost/index.html", "not \"app:\""},
      {"ftp://example.com", "not \"ftp:\""},
      {"/relative/path", "not an absolute URL"},
      {"example.com", "not an absolute URL"},
      {"1http://x", "not an absolute URL"},
      {"https:example.com", "must name a host"},
      {"https://", "must name a host"},
      {"https://:443/", "must name a host"},
      {"https://user@/", "must name a host"},
      {"mailto:", "address is empty"},
      {"mailto:ops@tallyvane.example?attach=/home/user/.ssh/id_rsa", "not \"attach\""},
      {"mailto:ops@tallyvane.example?subject=x&%61ttach=%2Fetc%2Fpasswd", "not \"attach\""},
      {"mailto:ops@tallyvane.example?body=x&from=mallory@x.example", "not \"from\""},
      {"mailto:ops@tallyvane.example?to=other@x.example", "not \"to\""},
      {"mailto:ops@tallyvane.example?In-Reply-To=%3Cid%3E", "not \"In-Reply-To\""},
      {"mailto:ops@tallyvane.example?x-header", "only subject, body, cc and bcc"},
      {"https://exa mple.com", "spaces or control characters"},
      {"https://example.com/\n", "spaces or control characters"},
      {"https://example.com/" + std::string(9000, 'a'), "longer than 8192"},
  };
  for (const auto& c : cases) {
    const auto checked = check_external_url(c.url);
    // ASSERT ends the test on an accepted address, so error() is never read from a success.
    ASSERT_FALSE(checked.ok()) << c.url;
    EXPECT_TRUE(checked.error().starts_with("Refused to open the address: ")) << checked.error();
    EXPECT_NE(checked.error().find(c.reason_part), std::string::npos) << checked.error();
  }
}

}  // namespace
}  // namespace tallyvane
