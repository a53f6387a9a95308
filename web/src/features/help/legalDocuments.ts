import {
  Ban,
  Baby,
  Building2,
  CheckCircle2,
  Copyright,
  Database,
  FileText,
  Gavel,
  Info,
  Lock,
  Mail,
  RefreshCw,
  Scale,
  Share2,
  ShieldAlert,
  ShieldCheck,
  Target,
  User,
  UserCheck,
  type LucideIcon,
} from 'lucide-react';

// The two legal documents, each written once per language.

export type LegalBlock =
  | { kind: 'text'; text: string }
  | { kind: 'list'; items: string[] }
  | { kind: 'note'; tone: 'blue' | 'green' | 'amber' | 'red'; text: string }
  | { kind: 'rows'; rows: { label: string; value: string; mail?: boolean }[] };

export interface LegalSection {
  id: string;
  title: string;
  icon: LucideIcon;
  content: LegalBlock[];
}

export type LegalDocumentType = 'privacy' | 'terms';

const CONTACT = 'privacy@tessaravine.app';
const COMPANY_ZH = 'Tessaravine 工作室';
const COMPANY_EN = 'Tessaravine Studio';

const numbered = (sections: Omit<LegalSection, 'title'>[], titles: string[]): LegalSection[] =>
  sections.map((s, i) => ({ ...s, title: `${i + 1}. ${titles[i]}` }));

const privacyShape = (t: {
  titles: string[];
  intro: string;
  laws: string;
  controller: [string, string];
  email: string;
  collection: string;
  anonymous: string;
  local: string;
  purpose: string[];
  storage: string;
  sharing: string[];
  security: string[];
  rights: string[];
  rightsHow: string;
  age: string;
  updates: string;
  contact: string;
}) =>
  numbered(
    [
      {
        id: 'intro',
        icon: Info,
        content: [
          { kind: 'text', text: t.intro },
          { kind: 'note', tone: 'blue', text: t.laws },
        ],
      },
      {
        id: 'controller',
        icon: Building2,
        content: [
          {
            kind: 'rows',
            rows: [
              { label: t.controller[0], value: t.controller[1] === 'zh' ? COMPANY_ZH : COMPANY_EN },
              { label: t.email, value: CONTACT, mail: true },
            ],
          },
        ],
      },
      {
        id: 'collection',
        icon: Database,
        content: [
          { kind: 'text', text: t.collection },
          { kind: 'note', tone: 'green', text: t.anonymous },
          { kind: 'note', tone: 'blue', text: t.local },
        ],
      },
      { id: 'purpose', icon: Target, content: [{ kind: 'list', items: t.purpose }] },
      { id: 'storage', icon: Lock, content: [{ kind: 'text', text: t.storage }] },
      { id: 'sharing', icon: Share2, content: [{ kind: 'list', items: t.sharing }] },
      { id: 'security', icon: ShieldCheck, content: [{ kind: 'list', items: t.security }] },
      {
        id: 'rights',
        icon: UserCheck,
        content: [
          { kind: 'list', items: t.rights },
          { kind: 'text', text: t.rightsHow },
        ],
      },
      { id: 'age', icon: Baby, content: [{ kind: 'note', tone: 'amber', text: t.age }] },
      { id: 'updates', icon: RefreshCw, content: [{ kind: 'text', text: t.updates }] },
      {
        id: 'contact',
        icon: Mail,
        content: [
          { kind: 'text', text: t.contact },
          { kind: 'rows', rows: [{ label: t.email, value: CONTACT, mail: true }] },
        ],
      },
    ],
    t.titles,
  );

const termsShape = (t: { titles: string[]; texts: string[][]; disclaimerNote: string; contactText: string; email: string }) =>
  numbered(
    [
      { id: 'acceptance', icon: CheckCircle2, content: [{ kind: 'text', text: t.texts[0][0] }] },
      { id: 'description', icon: FileText, content: [{ kind: 'list', items: t.texts[1] }] },
      { id: 'eligibility', icon: User, content: [{ kind: 'list', items: t.texts[2] }] },
      { id: 'restrictions', icon: Ban, content: [{ kind: 'list', items: t.texts[3] }] },
      { id: 'ip', icon: Copyright, content: [{ kind: 'text', text: t.texts[4][0] }] },
      { id: 'user-content', icon: User, content: [{ kind: 'text', text: t.texts[5][0] }] },
      {
        id: 'disclaimer',
        icon: ShieldAlert,
        content: [
          { kind: 'list', items: t.texts[6] },
          { kind: 'note', tone: 'amber', text: t.disclaimerNote },
        ],
      },
      { id: 'changes', icon: RefreshCw, content: [{ kind: 'text', text: t.texts[7][0] }] },
      { id: 'liability', icon: Scale, content: [{ kind: 'note', tone: 'red', text: t.texts[8][0] }] },
      { id: 'dispute', icon: Gavel, content: [{ kind: 'text', text: t.texts[9][0] }] },
      { id: 'other', icon: FileText, content: [{ kind: 'list', items: t.texts[10] }] },
      {
        id: 'contact',
        icon: Mail,
        content: [
          { kind: 'text', text: t.contactText },
          { kind: 'rows', rows: [{ label: t.email, value: CONTACT, mail: true }] },
        ],
      },
    ],
    t.titles,
  );

const documents: Record<'zh' | 'en', Record<LegalDocumentType, LegalSection[]>> = {
  zh: {
    privacy: privacyShape({
      titles: ['引言', '数据控制者', '我们收集的信息', '信息使用目的', '数据存储', '数据共享', '数据安全', '您的权利', '年龄限制', '隐私政策更新', '联系我们'],
      intro: `Tessaravine 由 ${COMPANY_ZH} 提供。我们重视您的隐私，并致力于以透明的方式处理您的信息。`,
      laws: '本政策遵循《个人信息保护法》（PIPL）、欧盟《通用数据保护条例》（GDPR）和《加州消费者隐私法》（CCPA）。',
      controller: ['公司名称', 'zh'],
      email: '邮箱',
      collection: '我们仅收集匿名的使用统计：应用启动次数、功能使用情况和错误报告。',
      anonymous: '这些统计不包含任何可以识别您个人身份的信息。',
      local: '您的书签数据完全保存在本地设备上，我们不会收集或上传。',
      purpose: ['改进产品功能和稳定性', '发送重要的服务通知'],
      storage: '书签数据保存在您的本地设备上，使用 SQLCipher 加密，只有您本人可以访问。',
      sharing: ['我们绝不出售您的个人数据', '匿名使用统计会发送给使用分析服务'],
      security: ['本地数据库使用 SQLCipher 加密', '网络传输使用 HTTPS', '服务器采用行业标准的安全防护'],
      rights: ['访问权', '更正权', '删除权', '数据可携带权'],
      rightsHow: '如需行使上述权利，请发送邮件与我们联系。',
      age: '本应用面向 16 岁及以上用户；未满 16 岁的用户应在父母或监护人的监督下使用。',
      updates: '政策变更会在应用内发布并注明新的日期；继续使用即表示您接受变更后的政策。',
      contact: '如对本政策有任何疑问，请联系：',
    }),
    terms: termsShape({
      titles: [
        '服务条款接受',
        '服务描述',
        '用户资格',
        '使用限制',
        '知识产权',
        '用户内容',
        '免责声明',
        '服务变更与终止',
        '责任限制',
        '争议解决',
        '其他条款',
        '联系我们',
      ],
      texts: [
        ['使用 Tessaravine 即表示您同意受本协议约束；如不同意，请勿使用本应用。'],
        ['本地书签存储与管理', 'AI 整理和标签推荐', '多空间管理', '书签导入与导出', '浏览器扩展集成'],
        ['年满 16 周岁', '具有完全民事行为能力', '同意本协议及隐私政策'],
        ['不得用于任何违法用途', '不得侵犯他人权利', '不得反向工程或试图获取源代码', '不得传播恶意软件或滥用服务'],
        ['本应用的一切权利归其开发者所有；您获得的是使用本应用的许可。'],
        ['您的书签数据归您所有，您对其内容负责。'],
        ['本应用按“现状”提供', '对因使用本应用造成的损失不承担责任', '对 AI 服务商等第三方服务不承担责任', '对数据丢失不承担责任'],
        ['我们可能变更功能或本协议，变更将在应用内发布。'],
        ['在法律允许的最大范围内，我们的责任以法律规定为限。'],
        ['本协议适用中华人民共和国法律；发生争议时先友好协商，协商不成的提交有管辖权的法院解决。'],
        ['本协议构成双方的完整协议', '任何条款无效不影响其他条款的效力', '未行使权利不视为放弃该权利'],
      ],
      disclaimerNote: '建议您定期备份数据。',
      contactText: '如对本协议有任何疑问，请联系：',
      email: '邮箱',
    }),
  },
  en: {
    privacy: privacyShape({
      titles: [
        'Introduction',
        'Data Controller',
        'Information We Collect',
        'Purpose of Data Use',
        'Data Storage',
        'Data Sharing',
        'Data Security',
        'Your Rights',
        'Age Restriction',
        'Privacy Policy Updates',
        'Contact Us',
      ],
      intro: `Tessaravine is provided by ${COMPANY_EN}. We value your privacy and handle your information transparently.`,
      laws: 'This policy follows the PIPL, the GDPR and the CCPA.',
      controller: ['Company', 'en'],
      email: 'Email',
      collection: 'We collect only anonymous usage statistics: app launches, feature usage and error reports.',
      anonymous: 'These statistics carry nothing that identifies you personally.',
      local: 'Your bookmark data stays entirely on your local device; we never collect or upload it.',
      purpose: ['Improving the product and its stability', 'Sending important service notices'],
      storage: 'Bookmark data stays on your local device, encrypted with SQLCipher, and only you can reach it.',
      sharing: ['We never sell your personal data', 'Anonymous usage statistics go to the usage-analytics service'],
      security: ['Local database encryption with SQLCipher', 'HTTPS for network transfers', 'Industry-standard protection of our servers'],
      rights: ['Right of access', 'Right to rectification', 'Right to erasure', 'Right to data portability'],
      rightsHow: 'To exercise these rights, contact us by e-mail.',
      age: 'The app is meant for users aged 16 and over; younger users should use it under the supervision of a parent or guardian.',
      updates: 'Changes are published in the app with the new date; continuing to use the app accepts them.',
      contact: 'For any question about this policy, contact:',
    }),
    terms: termsShape({
      titles: [
        'Acceptance of Terms',
        'Service Description',
        'User Eligibility',
        'Usage Restrictions',
        'Intellectual Property',
        'User Content',
        'Disclaimer',
        'Service Changes and Termination',
        'Limitation of Liability',
        'Dispute Resolution',
        'Other Terms',
        'Contact Us',
      ],
      texts: [
        ['Using Tessaravine binds you to this agreement; if you disagree, do not use the app.'],
        [
          'Local bookmark storage and management',
          'AI organization and tag suggestions',
          'Several spaces',
          'Bookmark import and export',
          'Browser extension integration',
        ],
        ['At least 16 years of age', 'Full legal capacity', 'Acceptance of this agreement and the privacy policy'],
        [
          'No unlawful use',
          'No infringement of the rights of others',
          'No reverse engineering or attempts to obtain the source code',
          'No malware or abuse of the service',
        ],
        ['All rights in the app stay with its maker; you receive a licence to use it.'],
        ['Your bookmark data belongs to you, and you answer for its content.'],
        [
          'The app is provided "as is"',
          'No liability for damages arising from its use',
          'No liability for third-party services such as AI providers',
          'No liability for lost data',
        ],
        ['Features and this agreement may change; changes are published in the app.'],
        ['Our liability is limited to the extent permitted by law.'],
        ["This agreement is governed by the law of the maker's seat; disputes are first negotiated and otherwise brought before a competent court."],
        ['This agreement is the entire agreement', 'An invalid clause leaves the others in force', 'Not exercising a right does not waive it'],
      ],
      disclaimerNote: 'Please back up your data regularly.',
      contactText: 'For any question about these terms, contact:',
      email: 'Email',
    }),
  },
};

export function legalDocument(type: LegalDocumentType, language: string): LegalSection[] {
  return documents[language.startsWith('zh') ? 'zh' : 'en'][type];
}
