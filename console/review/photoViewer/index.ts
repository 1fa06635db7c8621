export { PhotoViewer, REGION_COLOR, type PhotoRegion, type PhotoViewerProps } from "./PhotoViewer";
