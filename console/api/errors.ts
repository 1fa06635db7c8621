// Error values of endpoint operations. Callers branch on `code` (and on the
// class), never on the message.

export interface FailureDetail {
  status?: number;
  code?: string;
}

/** A failed endpoint operation; `status` and `code` are set where the operation says so. */
export class RequestError extends Error {
  readonly status?: number;
  readonly code?: string;

  constructor(message: string, detail: FailureDetail = {}) {
    super(message);
    this.name = "RequestError";
    if (detail.status !== undefined) this.status = detail.status;
    if (detail.code !== undefined) this.code = detail.code;
  }
}

export class ApiError extends Error {
  readonly status: number;
  readonly code?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

export const MFA_REQUIRED_MESSAGE = "Sign in again to finish setting up two-factor authentication";

export class MfaRequiredError extends Error {
  readonly code = "mfa_required";

  constructor(message: string = MFA_REQUIRED_MESSAGE) {
    super(message);
    this.name = "MfaRequiredError";
  }
}
