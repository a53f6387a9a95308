// Lint of the web interface: TypeScript's recommended rules, React's rules
// of hooks, and the layout by feature: a screen under src/features/ uses the
// shared modules (components, stores, api, platform, i18n), never another
// screen's files; the shared modules use no screen at all.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import { readdirSync } from 'node:fs';

const features = readdirSync(new URL('./src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Another feature, by alias or (features are one folder deep) as a sibling folder.
const otherFeature = (feature) => ({
  regex: `^(@/features/(?!${escape(feature)}/)|\\.\\./(?!\\.\\./)[^/]+/)`,
  message: "A screen does not import another screen's files: move what both use to src/components, src/stores, src/api or src/platform.",
});

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'coverage/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  ...features.map((feature) => ({
    files: [`src/features/${feature}/**/*.{ts,tsx}`],
    rules: { 'no-restricted-imports': ['error', { patterns: [otherFeature(feature)] }] },
  })),
  {
    files: ['src/{components,stores,api,platform,i18n}/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ regex: '^(@/features/|\\.\\./features/)', message: 'Shared modules serve every screen and import none.' }] },
      ],
    },
  },
  {
    files: ['e2e/**/*.mjs', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
