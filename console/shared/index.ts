// The presentation kit shared by every screen of the console.
export { Button } from "./Button";
export type { ButtonProps, ButtonSize, ButtonVariant } from "./Button";
export { ChartTable } from "./ChartTable";
export type { ChartTableColumn } from "./ChartTable";
export { CHART_VIEW_PREFIX, readChartView, storeChartView, useChartView } from "./chartView";
export { cx } from "./classNames";
export { DataTable } from "./DataTable";
export type { DataTableColumn, DataTableProps, SortValue } from "./DataTable";
export {
  ELECTION_TIME_ZONE,
  formatCount,
  formatDate,
  formatPercent,
  nairobiToday,
  percentOf,
} from "./format";
export { DEFAULT_HELP_LABEL, HelpLink } from "./HelpLink";
export { PageHeader } from "./PageHeader";
export type { PageHeaderProps } from "./PageHeader";
export { DEFAULT_ERROR_MESSAGE, EmptyPanel, ErrorPanel } from "./panels";
export { listAge, offlineAge, shortAge } from "./relativeAge";
export type { TimeInput } from "./relativeAge";
export { StatusBadge } from "./StatusBadge";
export type { StatusTone } from "./StatusBadge";
export {
  dismissToast,
  toastError,
  toastInfo,
  toastLoading,
  toastSuccess,
  toastWarning,
} from "./toast";
export type { ToastId, ToastOptions } from "./toast";
export { Toaster } from "./Toaster";
export { useNow } from "./useNow";
export { useCampaignChoice } from "./useCampaignChoice";
export { ChartCard } from "./ChartCard";
export { TabStrip } from "./TabStrip";
export type { TabStripOption } from "./TabStrip";
export { ViewSwitcher } from "./ViewSwitcher";
export type { ViewOption } from "./ViewSwitcher";
export { ScreenBoundary } from "./ScreenBoundary";
export { ThemeMenu } from "./ThemeMenu";
export { ThemeProvider, useTheme } from "./ThemeProvider";
export type { ThemeValue } from "./ThemeProvider";
export { THEME_STORAGE_KEY } from "./theme";
export type { ResolvedTheme, ThemeChoice } from "./theme";
export { lazyScreen } from "./lazyScreen";
export {
  DOWNLOAD_RELEASE_MS,
  contentDispositionFilename,
  downloadExport,
  saveFile,
} from "./download";
export type { FetchFile } from "./download";
export { DEFAULT_COPY_LINK_LABEL, EXPORT_FAILED_MESSAGE, ExportMenu } from "./ExportMenu";
export type { ExportEntry, ExportMenuProps } from "./ExportMenu";
export { observeScrollerRect } from "./scrollerRect";
