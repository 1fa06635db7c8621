export * from "./records";
export * from "./ocrApi";
