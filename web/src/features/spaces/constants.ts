export const SPACE_ICONS = ['📚', '💼', '📖', '🎯', '🚀', '💡', '🔧', '🎨', '🎮', '📝', '📁', '🗂️'] as const;

// The label is the swatch's tooltip, the same Chinese word in both languages.
export const SPACE_COLORS = [
  { label: '蓝色', value: '#3B82F6' },
  { label: '绿色', value: '#22C55E' },
  { label: '紫色', value: '#8B5CF6' },
  { label: '橙色', value: '#F97316' },
  { label: '红色', value: '#EF4444' },
  { label: '青色', value: '#06B6D4' },
  { label: '粉色', value: '#EC4899' },
  { label: '黄色', value: '#EAB308' },
] as const;
