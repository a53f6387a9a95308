/*
 * Builds the texts sent to the chat service for tags, summaries and folders, and tidies the
 * summary that comes back. Summary prompts are fixed texts used as they are, while folder prompts
 * are format strings that take a JSON list of paths. That list comes from build_folder_path_map,
 * which flattens the parent links of the folder rows and whose result is handed to
 * build_folder_system_prompt. The functions share nothing but constants, and the language code
 * picks the variant in each.
 */
#include "native-host/ai/prompts.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "shared/json/writer.h"
#include "shared/util/text.h"

namespace tessaravine::host::ai {
namespace {

bool is_zh(std::string_view language) { return language == "zh"; }

// Strips a single kind of character per call, which is why clean_summary_text calls it once for
// each mark.
std::string_view trim_chars(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// Used verbatim and never passed through fmt, so braces would need no doubling here, unlike in the
// folder prompts.
constexpr std::string_view kSummaryZh =
    "你是一个网页内容总结专家。根据网页信息生成简洁的一句话描述。\n"
    "\n"
    "## 规则\n"
    "1. 生成一句话描述，约20-30个汉字\n"
    "2. 直接输出描述内容，不要加引号或其他标记\n"
    "3. 描述应该帮助用户快速了解页面内容\n"
    "4. 如果提供了 Meta Description，优先基于它精简改写\n"
    "5. 如果没有有效的 Description，则从标题和 URL 推断生成";
constexpr std::string_view kSummaryEn =
    "You are a webpage content summarizer. Generate a concise one-sentence description based on webpage "
    "information.\n"
    "\n"
    "## Rules\n"
    "1. Generate a one-sentence description, around 10-20 words\n"
    "2. Output the description directly without quotes or other markers\n"
    "3. The description should help users quickly understand the page content\n"
    "4. If Meta Description is provided, prioritize refining it\n"
    "5. If no valid Description exists, infer from title and URL";

// A format string: the lone {} receives the folder list, and literal braces are doubled. It is
// parsed only at run time, so an unpaired brace added here would compile and then throw when the
// prompt is built.
constexpr std::string_view kFolderZh =
    "你是一个书签文件夹推荐专家。根据网页的标题、URL 和描述，推荐最合适的文件夹来保存这个书签。\n"
    "\n"
    "## 当前已有的文件夹\n"
    "{}\n"
    "\n"
    "## 规则\n"
    "1. 优先从已有文件夹中选择最匹配的\n"
    "2. 如果没有合适的已有文件夹，建议创建新文件夹\n"
    "3. 新文件夹名称应简洁，2-4 个词\n"
    "4. 只返回 JSON 对象，格式如下：\n"
    "\n"
    "匹配已有文件夹时：\n"
    "{{\"type\": \"existing\", \"path\": \"技术 / 前端\", \"reason\": \"这是一个前端开发相关的网站\"}}\n"
    "\n"
    "建议新建文件夹时：\n"
    "{{\"type\": \"new\", \"path\": \"技术 / AI工具\", \"newFolderName\": \"AI工具\", \"reason\": "
    "\"建议创建AI工具分类来保存此类书签\"}}\n"
    "\n"
    "注意：\n"
    "- path 是完整的文件夹路径，使用 \" / \" 分隔\n"
    "- 如果是新建文件夹，newFolderName 是新文件夹的名称\n"
    "- 如果新文件夹应该在根目录，path 就是新文件夹名称本身\n"
    "- 不要添加任何解释文字，只返回 JSON";
// Must keep the same single placeholder as the Chinese text, since both go through one format
// call.
constexpr std::string_view kFolderEn =
    "You are a bookmark folder recommendation expert. Based on the webpage's title, URL, and description, "
    "recommend the most suitable folder to save this bookmark.\n"
    "\n"
    "## Existing Folders\n"
    "{}\n"
    "\n"
    "## Rules\n"
    "1. Prefer selecting the best match from existing folders\n"
    "2. If no existing folder is suitable, suggest creating a new one\n"
    "3. New folder names should be concise, 2-4 words\n"
    "4. Return only a JSON object in the following format:\n"
    "\n"
    "When matching an existing folder:\n"
    "{{\"type\": \"existing\", \"path\": \"Technology / Frontend\", \"reason\": \"This is a frontend development "
    "website\"}}\n"
    "\n"
    "When suggesting a new folder:\n"
    "{{\"type\": \"new\", \"path\": \"Technology / AI Tools\", \"newFolderName\": \"AI Tools\", \"reason\": "
    "\"Suggest creating an AI Tools category for such bookmarks\"}}\n"
    "\n"
    "Notes:\n"
    "- path is the complete folder path, separated by \" / \"\n"
    "- If creating a new folder, newFolderName is the name of the new folder\n"
    "- If the new folder should be at root level, path is just the new folder name\n"
    "- Do not add any explanatory text, only return JSON";

}  // namespace

std::string build_tags_system_prompt(std::string_view language, std::uint8_t max_tags, bool only_existing,
                                     const std::vector<std::string>& existing_names) {
  // keep_rules makes the restriction to known names stay in the prompt even when there are no
  // names to list.
  return build_tag_suggestion_system_prompt(language, max_tags, only_existing, existing_names,
                                            NoExistingTags::keep_rules);
}

std::string build_summary_system_prompt(std::string_view language) {
  return std::string(is_zh(language) ? kSummaryZh : kSummaryEn);
}

std::string build_summary_user_message(std::string_view title, std::string_view url,
                                       const std::optional<std::string>& description, std::string_view language) {
  std::string out = is_zh(language) ? "网页标题: " : "Page Title: ";
  out.append(title).append("\nURL: ").append(url);
  // The length is in bytes, not characters: four Chinese characters take 12 bytes in UTF-8 and
  // count, while "Home page" has 9 and is left out. The text is appended untrimmed.
  if (description && trim_white_space(*description).size() > 10) {
    out.append("\nMeta Description: ").append(*description);
  }
  return out;
}

// The marks come off in a fixed order, one kind per pass. "'Hi'" becomes Hi, but '"Hi"' keeps its
// double quotes because that pass has already run. Marks inside the text stay.
std::string clean_summary_text(std::string_view answer) {
  std::string_view text = trim_white_space(answer);
  text = trim_chars(text, '"');
  text = trim_chars(text, '\'');
  text = trim_chars(text, '`');
  return std::string(trim_white_space(text));
}

FolderPathMap build_folder_path_map(const std::vector<FolderInfo>& folders) {
  // Holds pointers into the caller's list, which must not change while the map is in use. If an id
  // occurs twice, the later row is the one that children resolve to.
  std::unordered_map<std::string, const FolderInfo*> by_id;
  for (const auto& folder : folders) by_id[folder.id] = &folder;

  FolderPathMap paths;
  // Maps each id to its index in the result, so a repeated id can be found without a search.
  std::unordered_map<std::string, std::size_t> slot;
  for (const auto& folder : folders) {
    std::vector<const std::string*> titles{&folder.title};
    // Climbs from the folder to its topmost known ancestor, collecting titles leaf first. For two
    // folders A and B that are each other's parent, the step limit of 2 ends the walk with the
    // path "A / B / A".
    const FolderInfo* current = &folder;
    // A parent chain never needs more steps than there are folders; a cycle stops here.
    for (std::size_t steps = 0; steps < folders.size() && current->parent_id; ++steps) {
      auto it = by_id.find(*current->parent_id);
      // An unknown parent ends the climb, so the path starts at the highest ancestor in the list.
      if (it == by_id.end()) break;
      current = it->second;
      titles.push_back(&current->title);
    }
    std::string path;
    // Walks the titles backwards to put the top level first.
    for (auto t = titles.rbegin(); t != titles.rend(); ++t) {
      if (t != titles.rbegin()) path += " / ";
      path += **t;
    }
    // For ids 1, 2, 1 the result keeps the order 1, 2, and the path of 1 is replaced by the one
    // from the later row.
    auto [it, fresh] = slot.emplace(folder.id, paths.size());
    if (fresh) {
      paths.emplace_back(folder.id, std::move(path));
    } else {
      paths[it->second].second = std::move(path);
    }
  }
  return paths;
}

std::string build_folder_system_prompt(std::string_view language, const FolderPathMap& paths) {
  // Writing the paths as JSON strings escapes quotes in titles, so each path stays one separate
  // item. Without folders the prompt shows an empty array.
  json::Writer list;
  list.begin_array();
  for (const auto& path : paths) list.string(path.second);
  list.end_array();
  // The list is inserted as an argument and not parsed again, so braces in folder titles do no
  // harm.
  return fmt::format(fmt::runtime(is_zh(language) ? kFolderZh : kFolderEn), list.text());
}

}  // namespace tessaravine::host::ai
