/** The part of a path after its last slash or backslash (a Windows path too). */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}
