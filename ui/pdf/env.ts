// What the host page hands the printable renderer: how a local image path becomes an address
// the page can load, and the SVG markup of a callout's icon.
import { createContext, useContext } from "react";
import { findBuiltinIcon } from "../icons";
import { pathToFileUrl } from "../rules/paths";

export interface PrintEnv {
  localFileUrl: (absolutePath: string) => string;
  iconSvg: (iconId: string) => string;
  /** "eager" when every image is needed at once, as for a print. */
  imageLoading?: "lazy" | "eager";
}

export const defaultPrintEnv: PrintEnv = {
  localFileUrl: pathToFileUrl,
  iconSvg: (id) => findBuiltinIcon(id, "lightbulb").svg,
};

export const PrintEnvContext = createContext<PrintEnv>(defaultPrintEnv);

export const usePrintEnv = () => useContext(PrintEnvContext);
