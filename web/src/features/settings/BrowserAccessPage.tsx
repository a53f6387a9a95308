export { BrowserAccessSettings as default } from './GeneralSettings';
