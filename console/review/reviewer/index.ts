export { ReviewerPane, type ReviewerPaneProps } from "./ReviewerPane";
