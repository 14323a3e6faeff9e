export interface FormatCommand {
  type: string;
  level?: number;
  color?: string;
  align?: "left" | "center" | "right";
  kind?: string;
}

export interface FormatMarks {
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
  underline?: boolean;
  highlight?: true | string;
  color?: string;
  align?: "left" | "center" | "right";
  heading?: number;
}
