import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import './index.css';
// Translations and stores are set up while this module is evaluated.
import './i18n';
import './stores/settings';
import './stores/space';
import { initApiBase } from './api/client';
import { isDesktop } from './platform/bridge';
import { handleOutsideLinks } from './platform/opener';
import { App } from './shell/App';

// The webview's and the browser's own right-click menu never shows; the
// interface's own menus handle the event before it reaches the document.
document.addEventListener('contextmenu', (event) => event.preventDefault());
if (isDesktop()) handleOutsideLinks();

void initApiBase().then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
});
