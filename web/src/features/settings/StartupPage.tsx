export { LaunchAtLoginSettings as default } from './GeneralSettings';
