import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.__TESSARAVINE__;
  delete window.__TESSARAVINE_API_TOKEN__;
});
