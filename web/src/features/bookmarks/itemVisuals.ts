// Pure helpers that decide how an item looks; no React here so they test as tables.

const GRADIENTS = [
  'linear-gradient(135deg, #667eea 0%, #764ba2 100%)',
  'linear-gradient(135deg, #f093fb 0%, #f5576c 100%)',
  'linear-gradient(135deg, #4facfe 0%, #00f2fe 100%)',
  'linear-gradient(135deg, #43e97b 0%, #38f9d7 100%)',
  'linear-gradient(135deg, #fa709a 0%, #fee140 100%)',
  'linear-gradient(135deg, #a8edea 0%, #fed6e3 100%)',
  'linear-gradient(135deg, #d299c2 0%, #fef9d7 100%)',
  'linear-gradient(135deg, #89f7fe 0%, #66a6ff 100%)',
  'linear-gradient(135deg, #fddb92 0%, #d1fdff 100%)',
  'linear-gradient(135deg, #a1c4fd 0%, #c2e9fb 100%)',
]
const FOLDER_GRADIENT = 'linear-gradient(135deg, #fbbf24 0%, #f59e0b 100%)'

export function hostnameOf(url: string): string {
  try {
    return new URL(url).hostname
  } catch {
    return url
  }
}

// h is kept exact (BigInt) while w wraps to 32 bits, so long URLs never lose precision.
export function urlGradient(url: string | null | undefined): string {
  if (!url) return FOLDER_GRADIENT
  let h = 0n
  for (let i = 0; i < url.length; i++) {
    const w = BigInt.asIntN(32, BigInt.asIntN(32, h) * 32n)
    h = BigInt(url.charCodeAt(i)) + w - h
  }
  const abs = h < 0n ? -h : h
  return GRADIENTS[Number(abs % 10n)]
}

export function urlInitial(url: string | null | undefined): string {
  if (!url) return 'F'
  let host: string
  try {
    host = new URL(url).hostname
  } catch {
    return 'B'
  }
  host = host.replace(/^www\./, '')
  if (!host) return 'B'
  return host.charAt(0).toUpperCase()
}

// Local calendar date as YYYY/MM/DD in every language.
export function formatCreatedDate(createdAt: string): string {
  const d = new Date(createdAt)
  if (Number.isNaN(d.getTime())) return ''
  const mm = String(d.getMonth() + 1).padStart(2, '0')
  const dd = String(d.getDate()).padStart(2, '0')
  return `${d.getFullYear()}/${mm}/${dd}`
}
