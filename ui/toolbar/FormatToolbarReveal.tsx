// The bar that stands in for the hidden format toolbar: one button brings it back.
import type { FormatToolbarRevealProps } from "../app/slots";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { translate } from "../i18n/translate";
import { useLanguage } from "../i18n/useLanguage";
import "./toolbar.css";

export function FormatToolbarReveal({ onShow, trailing }: FormatToolbarRevealProps) {
  useLanguage();
  const title = translate("显示工具栏");
  return (
    <div className="jq-md-tb jq-md-tb--reveal">
      <div className="jq-md-tb__tools">
        <button type="button" className="jq-md-tb__btn" title={title} aria-label={title} onMouseDown={(e) => e.preventDefault()} onClick={onShow}>
          <InterfaceIcon name="bars-3" size={13} />
          <span className="jq-md-tb__label">{translate("工具栏")}</span>
        </button>
      </div>
      <div className="jq-md-tb__trail">{trailing}</div>
    </div>
  );
}
