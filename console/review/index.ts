export { IncidentsScreen } from "./incidents";
