import { getAiFolderConfig, saveAiFolderConfig, type AiFolderConfig } from '@/api';
import { AiFeatureSettings, type FeaturePage } from './AiFeatureSettings';

type Rec = AiFolderConfig & Record<string, unknown>;
const page: FeaturePage<Rec> = {
  prefix: 'folder',
  logName: 'folder',
  load: getAiFolderConfig as () => Promise<Rec>,
  save: saveAiFolderConfig,
  switches: [{ field: 'enabled', titleKey: 'folder.config.enable', descriptionKey: 'folder.config.enableDescription' }],
};

export default function FolderSettingsPage() {
  return <AiFeatureSettings page={page} />;
}
