import { describe, expect, it } from 'vitest';
import { cloudBackupDir, durationSuffix, formatSize } from './backupFormat';

describe('backup display', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it('duration only after a success that took time', () => {
    expect(durationSuffix(true, 1234)).toBe(' (1.23s)');
    expect(durationSuffix(true, 0)).toBe('');
    expect(durationSuffix(false, 1234)).toBe('');
  });

  it('cloud folder path always joins with a forward slash', () => {
    expect(cloudBackupDir('C:\\Users\\me\\OneDrive')).toBe('C:\\Users\\me\\OneDrive/Tessaravine Backups');
  });
});
