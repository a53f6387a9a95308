import { afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// A wait for something on the page gives up only after long: the suite runs
// beside builds and other suites, where one render can take seconds. The
// waits end as soon as what they wait for shows, so a quick machine loses nothing.
configure({ asyncUtilTimeout: 20000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.__TESSARAVINE__;
  delete window.__TESSARAVINE_API_TOKEN__;
});
