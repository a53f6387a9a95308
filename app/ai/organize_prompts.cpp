/*
 * Supplies the wording for sorting bookmarks into folders with a language model, either in one
 * pass or in two phases: first a folder tree, then the assignment of bookmarks to its paths. A
 * request pairs a fixed system prompt, which sets the rules and the JSON shape of the reply, with
 * a user message built from the data. Both halves choose their language through
 * is_english_locale(), so they need the same locale or the languages mix. The JSON keys in the
 * prompts are a contract with the code that reads the replies.
 */
#include "app/ai/organize_prompts.h"

#include <fmt/format.h>

namespace tessaravine::app::ai {

namespace {

// The system prompts, returned whole; none ends with a line feed.

constexpr std::string_view kOrganizeEn =
    R"PROMPT(You are a bookmark organization expert. Your task is to analyze the user's bookmark list and suggest a clear, logical folder structure.

## Organization Principles

1. **Clear categories**: Create folder names with clear meanings, avoid vague classifications
2. **Reasonable hierarchy**: Maximum 3 levels of nesting, avoid deep structures
3. **Balanced quantity**: 5-15 bookmarks per folder is ideal, avoid folders with only 1-2 bookmarks
4. **English naming**: Use English folder names, concise and clear

## Suggested Categories

- Development Tools (IDE, API docs, developer tools)
- Frontend Development (frameworks, UI libraries, build tools)
- Backend Development (servers, databases, APIs)
- Learning Resources (tutorials, courses, blogs)
- Social Media (Twitter, Reddit, forums)
- Utilities (online tools, converters)
- Shopping/Lifestyle
- News/Information
- Entertainment (video, music, games)

## Output Format

Please output strictly in the following JSON format, do not add any extra explanatory text:

```json
{
  "suggestedStructure": [
    {
      "name": "Folder Name",
      "children": [
        {
          "name": "Subfolder Name",
          "bookmarkIds": ["id1", "id2"]
        }
      ],
      "bookmarkIds": ["id3"]
    }
  ],
  "bookmarkMoves": [
    {
      "bookmarkId": "id1",
      "targetPath": ["Development Tools", "Frontend Frameworks"]
    }
  ]
}
```

Notes:
- suggestedStructure describes the complete folder tree structure
- bookmarkMoves describes the path each bookmark should be moved to
- IDs in bookmarkIds must come from the input data, do not make them up
- targetPath is a path array starting from the root directory
- Ensure every bookmark is assigned to a folder)PROMPT";

// Follows the English prompt rule by rule, with the same limits (3 levels, 5-15 bookmarks). The
// JSON keys stay in English and only the sample names are translated, because
// parse_organize_response() reads replies without knowing the locale. A change to the keys or
// limits belongs in both texts.
constexpr std::string_view kOrganizeZh =
    R"PROMPT(你是一个书签整理专家。你的任务是分析用户的书签列表，并建议一个清晰、有逻辑的文件夹分类结构。

## 整理原则

1. **分类清晰**：创建含义明确的文件夹名称，避免模糊分类
2. **层级合理**：最多 3 层嵌套，避免过深的结构
3. **数量均衡**：每个文件夹 5-15 个书签为宜，避免只有 1-2 个书签的文件夹
4. **中文命名**：文件夹名使用中文，简洁明了

## 常用分类建议

- 开发工具（IDE、API 文档、开发者工具）
- 前端开发（框架、UI库、构建工具）
- 后端开发（服务器、数据库、API）
- 学习资源（教程、课程、博客）
- 社交媒体（Twitter、Reddit、论坛）
- 工具网站（在线工具、转换器）
- 购物/生活
- 新闻/资讯
- 娱乐（视频、音乐、游戏）

## 输出格式

请严格按以下 JSON 格式输出，不要添加任何额外说明文字：

```json
{
  "suggestedStructure": [
    {
      "name": "文件夹名",
      "children": [
        {
          "name": "子文件夹名",
          "bookmarkIds": ["id1", "id2"]
        }
      ],
      "bookmarkIds": ["id3"]
    }
  ],
  "bookmarkMoves": [
    {
      "bookmarkId": "id1",
      "targetPath": ["开发工具", "前端框架"]
    }
  ]
}
```

注意：
- suggestedStructure 描述完整的文件夹树结构
- bookmarkMoves 描述每个书签应该移动到的路径
- bookmarkIds 中的 ID 必须来自输入数据，不要自己编造
- targetPath 是从根目录开始的路径数组
- 确保每个书签都被分配到某个文件夹)PROMPT";

// Asks for the tree alone, under the key "structure" and at most 2 levels deep, where the one-pass
// prompt allows 3. It forbids bookmark IDs, and the matching user message shows none.
constexpr std::string_view kPhase1En =
    R"PROMPT(You are a bookmark classification expert. Your task is to generate a reasonable folder structure based on the bookmark list.

## Task Description

This is the first phase of a two-phase organization: only generate the folder structure, no need to assign specific bookmarks.

## Classification Principles

1. **Clear categories**: Create folder names with clear meanings
2. **Reasonable hierarchy**: Maximum 2 levels of nesting (main category / subcategory)
3. **Moderate quantity**: Create 5-15 main categories based on bookmark content
4. **English naming**: Use concise English folder names

## Suggested Categories

- Development Tools
- Frontend Development
- Backend Development
- Learning Resources
- Social Media
- Utilities
- Shopping/Lifestyle
- News/Information
- Entertainment

## Output Format

Please output strictly in the following JSON format, do not add extra explanations:

```json
{
  "structure": [
    {
      "name": "Category Name",
      "children": [
        { "name": "Subcategory Name", "children": [] }
      ]
    }
  ]
}
```

Notes:
- Only output folder structure, do not include any bookmark IDs
- Empty children array indicates a leaf node)PROMPT";

// Keeps the English version's keys and limits: 2 levels and 5-15 main categories.
constexpr std::string_view kPhase1Zh =
    R"PROMPT(你是一个书签分类专家。你的任务是根据书签列表生成一个合理的文件夹分类结构。

## 任务说明

这是两阶段整理的第一阶段：只需要生成文件夹结构，不需要分配具体书签。

## 分类原则

1. **分类清晰**：创建含义明确的文件夹名称
2. **层级合理**：最多 2 层嵌套（主分类 / 子分类）
3. **数量适中**：根据书签内容创建 5-15 个主分类
4. **中文命名**：文件夹名使用简洁的中文

## 常用分类建议

- 开发工具
- 前端开发
- 后端开发
- 学习资源
- 社交媒体
- 工具网站
- 购物/生活
- 新闻/资讯
- 娱乐

## 输出格式

请严格按以下 JSON 格式输出，不要添加额外说明：

```json
{
  "structure": [
    {
      "name": "分类名称",
      "children": [
        { "name": "子分类名称", "children": [] }
      ]
    }
  ]
}
```

注意：
- 只输出文件夹结构，不要包含任何书签 ID
- children 为空数组时表示叶子节点)PROMPT";

// Here a folder is a single string with "/" between the levels, such as "Category/Subcategory",
// while the one-pass prompt asks for targetPath as an array. The two forms are not
// interchangeable.
constexpr std::string_view kPhase2En =
    R"PROMPT(You are a bookmark classification expert. Your task is to assign bookmarks to the determined folder structure.

## Task Description

This is the second phase of a two-phase organization: the folder structure is already determined, you only need to assign bookmarks to appropriate folders.

## Assignment Principles

1. Judge the most appropriate category based on bookmark title and domain
2. Each bookmark can only be assigned to one folder
3. Use the provided folder paths, do not create new paths
4. Ensure all bookmarks are assigned

## Output Format

Please output strictly in the following JSON format, do not add extra explanations:

```json
{
  "assignments": [
    { "bookmarkId": "bookmark-id", "folderPath": "Category/Subcategory" }
  ]
}
```

Notes:
- folderPath uses "/" to separate path levels
- Must be a valid path from the provided list
- Ensure every bookmark is assigned)PROMPT";

// Has the same "assignments" shape as the English text; only the sample values differ.
constexpr std::string_view kPhase2Zh = R"PROMPT(你是一个书签分类专家。你的任务是将书签分配到已确定的文件夹结构中。

## 任务说明

这是两阶段整理的第二阶段：文件夹结构已经确定，你只需要将书签分配到合适的文件夹。

## 分配原则

1. 根据书签的标题和域名判断最合适的分类
2. 每个书签只能分配到一个文件夹
3. 使用提供的文件夹路径，不要创建新路径
4. 确保所有书签都被分配

## 输出格式

请严格按以下 JSON 格式输出，不要添加额外说明：

```json
{
  "assignments": [
    { "bookmarkId": "书签ID", "folderPath": "分类/子分类" }
  ]
}
```

注意：
- folderPath 使用 "/" 分隔路径层级
- 必须是提供的有效路径
- 确保每个书签都有分配)PROMPT";

// Returns a reference to one of its arguments, so these must outlive the result. The prompts
// passed here are constants that live as long as the program, and the views handed out stay valid
// with them.
template <class T>
const T& pick(std::string_view locale, const T& english, const T& chinese) {
  return is_english_locale(locale) ? english : chinese;
}

}  // namespace

// substr() shortens its count to the text's length, so "" and "e" need no length check and simply
// compare unequal. Only two bytes are looked at: "eng" counts as English too.
bool is_english_locale(std::string_view locale) { return locale.substr(0, 2) == "en"; }

std::string_view organize_system_prompt(std::string_view locale) { return pick(locale, kOrganizeEn, kOrganizeZh); }
std::string_view phase1_system_prompt(std::string_view locale) { return pick(locale, kPhase1En, kPhase1Zh); }
std::string_view phase2_system_prompt(std::string_view locale) { return pick(locale, kPhase2En, kPhase2Zh); }

// Each bookmark becomes a numbered block with its ID, title and URL, then the optional lines. An
// empty list still gives the opening line, with a count of 0, and the closing request.
std::string build_organize_user_prompt(const std::vector<BookmarkDetail>& bookmarks, std::string_view locale) {
  const bool en = is_english_locale(locale);
  std::string out = en ? fmt::format("Please organize the following {} bookmarks:\n\n", bookmarks.size())
                       : fmt::format("请整理以下 {} 个书签：\n\n", bookmarks.size());
  // Numbers the blocks from 1 for reading only; the reply has to name bookmarks by the ID printed
  // beside the number.
  std::size_t number = 0;
  for (const auto& b : bookmarks) {
    ++number;
    // Titles and URLs go in as arguments, not as part of the format string, so braces in them are
    // kept as they are. The URL line is written even when the URL is empty.
    out += en ? fmt::format("{}. [ID: {}]\n   Title: {}\n   URL: {}\n", number, b.id, b.title, b.url)
              : fmt::format("{}. [ID: {}]\n   标题: {}\n   URL: {}\n", number, b.id, b.title, b.url);
    // A missing description and an empty one are treated alike: no line, so no label stands
    // without a value.
    if (b.description && !b.description->empty()) {
      // The parentheses matter: + binds tighter than ?:, so without them the description would be
      // added to the Chinese label only.
      out += (en ? "   Description: " : "   描述: ") + *b.description + '\n';
    }
    // An empty path means the top level, which is shown by leaving the line out.
    if (!b.folder_path.empty()) out += (en ? "   Current Location: " : "   当前位置: ") + b.folder_path + '\n';
    // The blank line separates the blocks. The closing text begins with a line feed of its own, so
    // two blank lines follow the last block.
    out += '\n';
  }
  out += en ? "\nPlease analyze the content and purpose of these bookmarks, and output the organization suggestion in "
              "JSON format."
            : "\n请分析这些书签的内容和用途，输出整理建议的 JSON。";
  return out;
}

std::string build_phase1_user_prompt(const std::vector<BookmarkBrief>& briefs, std::string_view locale) {
  const bool en = is_english_locale(locale);
  std::string out =
      en ? fmt::format("Please generate a suitable folder structure based on the following {} bookmarks:\n\n",
                       briefs.size())
         : fmt::format("请根据以下 {} 个书签生成合适的文件夹分类结构：\n\n", briefs.size());
  // A bookmark titled Docs on example.com gives "- Docs (example.com)". The ID is left out because
  // this phase assigns nothing.
  for (const auto& b : briefs) out += fmt::format("- {} ({})\n", b.title, b.domain);
  out += en ? "\nPlease output the folder structure in JSON format." : "\n请输出 JSON 格式的文件夹结构。";
  return out;
}

std::string build_phase2_user_prompt(const Phase2Input& input, std::string_view locale) {
  const bool en = is_english_locale(locale);
  std::string out;
  // A single batch, or a total of 0, gets no batch line.
  if (input.total_batches >= 2) {
    // Widened so that the largest index still counts on by one.
    const std::int64_t shown = static_cast<std::int64_t>(input.batch_index) + 1;
    // batch_index counts from 0 and is shown from 1: index 0 of 3 reads "batch 1/3".
    out += en ? fmt::format("This is batch {}/{}.\n\n", shown, input.total_batches)
              : fmt::format("这是第 {}/{} 批书签。\n\n", shown, input.total_batches);
  }
  out += en ? "## Available Folder Paths\n\n" : "## 可用文件夹路径\n\n";
  // The system prompt accepts only paths from the provided list, so the list has to be in the
  // message itself, in the form the reply should repeat.
  for (const auto& path : input.folders) out += fmt::format("- {}\n", path);
  // Counts the bookmarks of this input, not those of all batches together.
  out += en ? fmt::format("\n## Bookmarks to Assign ({} items)\n\n", input.bookmarks.size())
            : fmt::format("\n## 需要分配的书签（{} 个）\n\n", input.bookmarks.size());
  // The ID stands in brackets at the front, as in "- [42] Docs (example.com)", because the reply
  // must return it as bookmarkId.
  for (const auto& b : input.bookmarks) out += fmt::format("- [{}] {} ({})\n", b.id, b.title, b.domain);
  out += en ? "\nPlease assign each bookmark to the most appropriate folder, output in JSON format."
            : "\n请将每个书签分配到最合适的文件夹，输出 JSON 格式。";
  return out;
}

}  // namespace tessaravine::app::ai
