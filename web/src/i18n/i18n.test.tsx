import { describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import i18n, { resolveLanguage, resources } from "./index";
import { RichText } from "./RichText";

function keysOf(tree: object, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([k, v]) => (typeof v === "object" ? keysOf(v, `${prefix}${k}.`) : [`${prefix}${k}`]));
}

describe("translations", () => {
  it("both languages hold the same keys, none empty", () => {
    for (const ns of Object.keys(resources.zh) as (keyof typeof resources.zh)[]) {
      expect(keysOf(resources.en[ns]).sort(), ns).toEqual(keysOf(resources.zh[ns]).sort());
      for (const lang of ["zh", "en"] as const) {
        for (const key of keysOf(resources[lang][ns])) expect(i18n.getFixedT(lang, ns)(key), `${lang} ${ns}:${key}`).not.toBe("");
      }
    }
    expect(keysOf(resources.zh.common)).toHaveLength(29);
    expect(keysOf(resources.zh.settings).length).toBeGreaterThanOrEqual(244);
  });

  it("falls back to zh, then to the key's path; namespace lists search in order", async () => {
    i18n.addResource("zh", "spaces", "onlyZh", "仅中文");
    const en = i18n.getFixedT("en", ["bookmarks", "spaces"]);
    expect(en("onlyZh")).toBe("仅中文");
    expect(en("nothing.here")).toBe("nothing.here");
    expect(en("badge.default")).toBe("Default");
    expect(i18n.getFixedT("fr", "search")("placeholder")).toBe(i18n.getFixedT("zh", "search")("placeholder"));
  });

  it.each([
    ["zh-CN", "zh"],
    ["zh-TW", "zh"],
    ["en-GB", "en"],
    ["fr", "en"],
  ])("'system' with the browser language %s gives %s", (tag, expected) => {
    vi.spyOn(navigator, "language", "get").mockReturnValue(tag);
    expect(resolveLanguage("system")).toBe(expected);
    expect(resolveLanguage("zh")).toBe("zh");
  });

  it("RichText makes only the count bold and never parses values as markup", async () => {
    await i18n.changeLanguage("zh");
    const { container } = render(<RichText ns="bookmarks" i18nKey="toolbar.selected" values={{ count: 3 }} />);
    expect(container.innerHTML).toBe("已选择 <strong>3</strong> 项");
    const hostile = render(<RichText ns="bookmarks" i18nKey="toolbar.selected" values={{ count: "<img src=x onerror=alert(1)>" }} />);
    expect(hostile.container.querySelector("img")).toBeNull();
    expect(hostile.container.textContent).toContain("<img src=x onerror=alert(1)>");
  });
});
