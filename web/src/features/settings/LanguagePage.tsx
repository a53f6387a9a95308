export { LanguageSettings as default } from './GeneralSettings';
