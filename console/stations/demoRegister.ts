// The demonstration campaign's register: eight stations in two wards, five
// agents and their assignments, answered without any request.
import type { Agent, Assignment, Station, StationStatus, StationsCampaign } from "./records";

const CONSTITUENCY = { constituency_id: 11, constituency_name: "Central Constituency" };
const WARDS = {
  1: { ward_id: 1, ward_name: "Central Ward" },
  2: { ward_id: 2, ward_name: "Riverside Ward" },
} as const;

type DemoRow = [number, string, string, number, 1 | 2, number, number | null, StationStatus];

// station_id, name, code, voters, ward, centre, agent number, status
const rows: DemoRow[] = [
  [101, "Central Primary School", "047/001/0001", 712, 1, 9101, 1, "verified"],
  [102, "Central Primary School (Stream 2)", "047/001/0002", 684, 1, 9101, 1, "awaiting_review"],
  [103, "Riverside Polytechnic", "047/002/0001", 803, 2, 9102, 2, "verified"],
  [104, "Riverside Social Hall", "047/002/0002", 596, 2, 9103, 3, "awaiting_review"],
  [105, "Hillside Academy", "047/002/0003", 641, 2, 9104, 3, "needs_reupload"],
  [106, "Market Square Hall", "047/001/0003", 758, 1, 9105, 4, "assigned"],
  [107, "Lakeview Primary School", "047/001/0004", 522, 1, 9106, null, "not_started"],
  [108, "Greenfields Community Centre", "047/002/0004", 489, 2, 9107, null, "not_started"],
];

const agentDetails: [string, string, string, Agent["status"], string | undefined][] = [
  [
    "Amina Wanjiku",
    "+254700000101",
    "amina.wanjiku@example.org",
    "deployed",
    "2027-08-10T07:42:00.000Z",
  ],
  [
    "Brian Otieno",
    "+254700000102",
    "brian.otieno@example.org",
    "deployed",
    "2027-08-10T07:35:00.000Z",
  ],
  [
    "Cynthia Chebet",
    "+254700000103",
    "cynthia.chebet@example.org",
    "active",
    "2027-08-10T06:58:00.000Z",
  ],
  [
    "David Mwangi",
    "+254700000104",
    "david.mwangi@example.org",
    "active",
    "2027-08-10T06:40:00.000Z",
  ],
  ["Esther Achieng", "+254700000105", "esther.achieng@example.org", "inactive", undefined],
];

export const demoAgents: Agent[] = agentDetails.map(
  ([name, phone, email, status, lastActive], i) => {
    const number = i + 1;
    const agent: Agent = {
      id: `demo-agent-${number}`,
      campaign_id: "demo",
      name,
      phone,
      email,
      assigned_stations: rows.filter((row) => row[6] === number).map((row) => row[0]),
      status,
      campaign_role: number === 4 ? "campaign_canvasser" : "campaign_agent",
      field_roles: number === 4 ? ["campaign_agent", "campaign_canvasser"] : ["campaign_agent"],
      created_at: "2027-01-20T09:00:00.000Z",
    };
    if (lastActive) agent.last_active_at = lastActive;
    return agent;
  },
);

export const demoStations: Station[] = rows.map(
  ([id, name, code, voters, ward, centre, agentNo, status]) => {
    const station: Station = {
      station_id: id,
      station_name: name,
      station_code: code,
      registered_voters: voters,
      ...WARDS[ward],
      ...CONSTITUENCY,
      reg_centre_id: centre,
      reg_centre_name: centre === 9101 ? "Central Primary School" : name,
      station_status: status,
    };
    if (agentNo !== null) {
      station.assigned_agent_id = demoAgents[agentNo - 1].id;
      station.assigned_agent_name = demoAgents[agentNo - 1].name;
    }
    return station;
  },
);

export const demoAssignments: Assignment[] = demoStations.flatMap((station) =>
  station.assigned_agent_id
    ? [
        {
          agent_id: station.assigned_agent_id,
          agent_name: station.assigned_agent_name ?? "",
          station_id: station.station_id,
          station_name: station.station_name,
          station_code: station.station_code,
          ward_name: station.ward_name,
        },
      ]
    : [],
);

export const demoUnassignedStations = demoStations.filter((s) => !s.assigned_agent_id).length;

/** The demonstration campaign record as far as the stations screen reads it. */
export const demoCampaign: StationsCampaign = {
  id: "demo",
  name: "[Demo] Presidential Parallel Count 2027",
  race_type: "president",
  station_count: 1246,
};

/** Keeps a station when no ward is given or it matches, and when the search is empty or found in its name or code. */
export function filterDemoStations(filter: { wardId?: string; q?: string }): Station[] {
  const needle = (filter.q ?? "").trim().toLowerCase();
  return demoStations.filter(
    (station) =>
      (!filter.wardId || String(station.ward_id) === filter.wardId) &&
      (!needle ||
        station.station_name.toLowerCase().includes(needle) ||
        station.station_code.toLowerCase().includes(needle)),
  );
}
