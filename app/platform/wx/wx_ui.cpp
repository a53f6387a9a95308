#include "app/platform/wx_ui.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/webview.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/platform/page_bridge.h"
#include "app/platform/renderer_deaths.h"

namespace tessaravine::app::platform {

namespace {

wxString wx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The application's one icon: the interface's logo (also its favicon and
// the icon installed for the desktop entry). A build without the interface
// gets a plain tile in the logo's colour.
wxIcon make_icon(const std::function<std::optional<PageFile>(std::string_view)>& find_file) {
  wxIcon icon;
  if (auto logo = find_file ? find_file("logo.png") : std::nullopt) {
    wxMemoryInputStream stream(logo->bytes.data(), logo->bytes.size());
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    if (image.IsOk()) {
      icon.CopyFromBitmap(wxBitmap(image));
      return icon;
    }
  }
  wxBitmap bitmap(64, 64, 32);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(wxColour(59, 130, 246)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRoundedRectangle(0, 0, 64, 64, 12);
  }
  icon.CopyFromBitmap(bitmap);
  return icon;
}

// Serves the embedded interface under tessaravine://app/; a path that names
// no file gets the entry page, since the interface routes by path itself.
class PageHandler : public wxWebViewHandler {
 public:
  explicit PageHandler(std::function<std::optional<PageFile>(std::string_view)> find_file)
      : wxWebViewHandler(kPageScheme), find_file_(std::move(find_file)) {}
  wxFSFile* GetFile(const wxString& uri) override {
    const std::string path =
        uri.AfterFirst(':').AfterFirst('/').AfterFirst('/').AfterFirst('/').BeforeFirst('?').BeforeFirst('#').utf8_string();
    auto file = path.empty() ? std::nullopt : find_file_(path);
    if (!file) file = find_file_("index.html");
    if (!file) return nullptr;
    auto* stream = new wxMemoryInputStream(file->bytes.data(), file->bytes.size());
    std::string type(file->content_type);
    if (type.starts_with("text/")) type += "; charset=utf-8";
    return new wxFSFile(stream, uri, wx(type), wxString(), wxDateTime::Now());
  }

 private:
  std::function<std::optional<PageFile>(std::string_view)> find_file_;
};

// wxWebView shows its pages in WebKit's default web context, which keeps
// site data (local storage among it) in a folder of WebKit's choosing,
// shared by every mode of the program. Before that context exists, the
// default of the data manager's "base-data-directory" is set to `folder`.
// Reached through the already loaded libraries, so no WebKit headers are
// needed.
std::optional<std::string> use_web_data_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::string("no data folder");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create " + folder.string() + ": " + error.message();
  ::chmod(folder.c_str(), 0700);
  void* webkit = dlopen("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_NOLOAD);
  void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (webkit == nullptr || gobject == nullptr) return std::string("the web engine's libraries are not loaded");
  using GType = std::size_t;
  auto get_type = reinterpret_cast<GType (*)()>(dlsym(webkit, "webkit_website_data_manager_get_type"));
  auto class_ref = reinterpret_cast<void* (*)(GType)>(dlsym(gobject, "g_type_class_ref"));
  auto find_property = reinterpret_cast<void* (*)(void*, const char*)>(dlsym(gobject, "g_object_class_find_property"));
  auto default_value = reinterpret_cast<const void* (*)(void*)>(dlsym(gobject, "g_param_spec_get_default_value"));
  auto set_string = reinterpret_cast<void (*)(void*, const char*)>(dlsym(gobject, "g_value_set_string"));
  if (!get_type || !class_ref || !find_property || !default_value || !set_string) {
    return std::string("the web engine lacks a needed function");
  }
  void* spec = find_property(class_ref(get_type()), "base-data-directory");
  if (spec == nullptr) return std::string("the web engine has no base-data-directory setting");
  set_string(const_cast<void*>(default_value(spec)), folder.c_str());
  return std::nullopt;
}

// Without a GPU (no render node), WebKit composites the page with software
// GL and sends the whole window to the X server for every frame of an
// animation: a spinner shown through a long import then floods the display
// connection, and the window's own requests wait behind it for seconds.
// Drawn without compositing, a frame redraws only what changed. Set before
// the web engine starts; a value the user set is kept.
void draw_without_compositing_unless_gpu() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return;
  }
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

// Connects `handler` to the signal `name` of the GObject `instance` (the web
// view's native backend), through the loaded libraries, so no WebKit headers
// are needed. False when the toolkit's function is not there.
bool connect_signal(void* instance, const char* name, void (*handler)(), void* data) {
  void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (gobject == nullptr || instance == nullptr) return false;
  using Connect = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
  auto connect_data = reinterpret_cast<Connect>(dlsym(gobject, "g_signal_connect_data"));
  if (connect_data == nullptr) return false;
  return connect_data(instance, name, handler, data, nullptr, 0) != 0;
}

// The page's alert() and confirm() as the application's own dialogs: its
// title and the interface's language, instead of the web engine's dialog
// titled with the page address. Connected to the web view's "script-dialog"
// signal.
class ScriptDialogs {
 public:
  using Show = std::function<std::optional<bool>(int type, const std::string& message)>;

  // False when the web engine's functions are not there (its own dialogs stay).
  bool connect(void* web_view, Show show) {
    void* webkit = dlopen("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_NOLOAD);
    if (webkit == nullptr) return false;
    get_type_ = reinterpret_cast<int (*)(void*)>(dlsym(webkit, "webkit_script_dialog_get_dialog_type"));
    get_message_ = reinterpret_cast<const char* (*)(void*)>(dlsym(webkit, "webkit_script_dialog_get_message"));
    set_confirmed_ = reinterpret_cast<void (*)(void*, int)>(dlsym(webkit, "webkit_script_dialog_confirm_set_confirmed"));
    if (!get_type_ || !get_message_ || !set_confirmed_) return false;
    show_ = std::move(show);
    return connect_signal(web_view, "script-dialog", reinterpret_cast<void (*)()>(&ScriptDialogs::on_dialog), this);
  }

  // The web engine's dialog types.
  enum DialogType : int { kAlert = 0, kConfirm = 1, kPrompt = 2, kBeforeUnload = 3 };

 private:
  // Returns TRUE when the dialog was shown here, so the engine shows none.
  static int on_dialog(void* /*web_view*/, void* dialog, void* self_pointer) {
    auto* self = static_cast<ScriptDialogs*>(self_pointer);
    const int type = self->get_type_(dialog);
    if (type == kPrompt) return 0;
    const char* message = self->get_message_(dialog);
    auto answer = self->show_(type, message == nullptr ? std::string() : std::string(message));
    if (!answer) return 0;
    if (type != kAlert) self->set_confirmed_(dialog, *answer ? 1 : 0);
    return 1;
  }

  Show show_;
  int (*get_type_)(void*) = nullptr;
  const char* (*get_message_)(void*) = nullptr;
  void (*set_confirmed_)(void*, int) = nullptr;
};

// Watches the process that renders the page (the web engine runs it apart
// from this one). When it dies (it crashed, ran out of memory or was
// killed), the web view keeps its last picture and answers nothing more:
// `on_gone` is told, with the engine's reason.
class RendererWatch {
 public:
  using OnGone = std::function<void(const char* reason)>;

  bool connect(void* web_view, OnGone on_gone) {
    on_gone_ = std::move(on_gone);
    return connect_signal(web_view, "web-process-terminated",
                          reinterpret_cast<void (*)()>(&RendererWatch::on_terminated), this);
  }

 private:
  static void on_terminated(void* /*web_view*/, int reason, void* self_pointer) {
    // The engine's reasons, in its order.
    static constexpr const char* kReasons[] = {"it crashed", "it used too much memory", "it was ended on request"};
    const bool known = reason >= 0 && reason < 3;
    static_cast<RendererWatch*>(self_pointer)->on_gone_(known ? kReasons[reason] : "for an unknown reason");
  }

  OnGone on_gone_;
};

bool is_page_address(const std::string& url) {
  return url.starts_with(std::string(kPageScheme) + "://app/") || url == "about:blank";
}

class TrayIcon : public wxTaskBarIcon {
 public:
  explicit TrayIcon(TrayConfig config) : config_(std::move(config)) {
    Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) { click(TrayClick::Button::Left, TrayClick::State::Up); });
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
      click(TrayClick::Button::Left, TrayClick::State::Down);
#ifdef __WXGTK__
      // GTK's status icon reports a left click as one "activate" and never
      // sends the release: that event is the whole click.
      click(TrayClick::Button::Left, TrayClick::State::Up);
#endif
    });
    Bind(wxEVT_TASKBAR_RIGHT_UP,
         [this](wxTaskBarIconEvent&) { click(TrayClick::Button::Right, TrayClick::State::Up); });
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      int index = event.GetId() - wxID_HIGHEST - 1;
      if (index >= 0 && static_cast<std::size_t>(index) < config_.items.size() && config_.on_menu) {
        config_.on_menu(config_.items[static_cast<std::size_t>(index)].id);
      }
    });
  }

 protected:
  wxMenu* CreatePopupMenu() override {
    auto* menu = new wxMenu;
    for (std::size_t i = 0; i < config_.items.size(); ++i) {
      menu->Append(wxID_HIGHEST + 1 + static_cast<int>(i), wx(config_.items[i].label));
    }
    return menu;
  }

 private:
  void click(TrayClick::Button button, TrayClick::State state) {
    if (config_.on_click) config_.on_click(TrayClick{button, state});
  }
  TrayConfig config_;
};

wxString wildcard(const std::vector<Ui::FileFilter>& filters) {
  wxString text;
  for (const auto& filter : filters) {
    wxString patterns;
    for (const auto& ext : filter.extensions) {
      if (!patterns.empty()) patterns += ";";
      patterns += "*." + wx(ext);
    }
    if (patterns.empty()) continue;
    if (!text.empty()) text += "|";
    text += wx(filter.name) + " (" + patterns + ")|" + patterns;
  }
  return text.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : text;
}

// The program reads its own arguments ("--minimized" from the launch at
// login among them); wx's parser would refuse every option it doesn't know.
class WindowApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

class WxUi : public Ui {
 public:
  WxUi(const WindowConfig& window, const PageSource& source) {
    wxTheApp->SetExitOnFrameDelete(false);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    icon_ = make_icon(source.find_file);
    frame_ = new wxFrame(nullptr, wxID_ANY, wx(window.title), wxDefaultPosition, wxSize(window.width, window.height));
    frame_->SetName(wx(window.label));
    frame_->SetMinSize(wxSize(window.min_width, window.min_height));
    frame_->SetIcon(icon_);
    if (window.center) frame_->Centre();

    if (auto failed = use_web_data_folder(source.web_data_dir)) {
      wxLogWarning("The page's site data will not be kept in the data folder: %s", wx(*failed));
    }
    draw_without_compositing_unless_gpu();
    web_ = wxWebView::New(wxWebViewBackendDefault);
    web_->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageHandler(source.find_file)));
    web_->Create(frame_, wxID_ANY, wxWebViewDefaultURLStr);
    web_->EnableContextMenu(false);
    web_->AddScriptMessageHandler("tessaravine_ipc");
    web_->AddUserScript(wxString::FromUTF8(kBridgeShim), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    page_ = std::make_unique<PageBridge>([this](const std::string& script) { web_->RunScriptAsync(wx(script)); });
    if (!dialogs_.connect(web_->GetNativeBackend(),
                          [this](int type, const std::string& message) { return script_dialog(type, message); })) {
      wxLogWarning("The page's dialogs are left to the web engine");
    }
    if (!renderer_.connect(web_->GetNativeBackend(), [this](const char* reason) { on_renderer_gone(reason); })) {
      wxLogWarning("The window will not notice when its page's process dies");
    }
    web_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
               [this](wxWebViewEvent& event) { page_->on_message(event.GetString().utf8_string()); });
    // The window shows the interface only: a link to elsewhere opens in the
    // system browser, and a file dropped on the page is not loaded.
    web_->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
      const std::string url = event.GetURL().utf8_string();
      if (!is_page_address(url)) {
        event.Veto();
        if (link_opener_ && !url.starts_with("file:")) link_opener_(url);
        return;
      }
      if (event.GetTarget().empty()) page_->on_navigation();
      event.Skip();
    });
    web_->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& event) {
      const std::string url = event.GetURL().utf8_string();
      if (link_opener_ && !url.starts_with("file:")) link_opener_(url);
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(web_, 1, wxEXPAND);
    sizer->Add(make_renderer_notice(), 1, wxEXPAND);
    renderer_notice_->Hide();
    frame_->SetSizer(sizer);
    frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (close_handler_ && event.CanVeto() && close_handler_()) {
        event.Veto();
        return;
      }
      event.Skip();
    });
    web_->LoadURL(kPageUrl);
    if (window.visible) frame_->Show();
  }

  bool has_display() const override { return true; }
  bool has_main_window() override { return frame_ != nullptr; }
  Result<void, std::string> show_main_window() override {
    if (!frame_) return std::string("window not found");
    frame_->Show();
    if (frame_->IsIconized()) frame_->Iconize(false);
    return {};
  }
  Result<void, std::string> hide_main_window() override {
    if (!frame_) return std::string("window not found");
    frame_->Hide();
    return {};
  }
  Result<void, std::string> minimize_main_window() override {
    if (!frame_) return std::string("window not found");
    // Before the window is first mapped this asks the desktop to map it minimised.
    frame_->Iconize(true);
    frame_->Show();
    return {};
  }
  Result<void, std::string> focus_main_window() override {
    if (!frame_) return std::string("window not found");
    frame_->Raise();
    frame_->SetFocus();
    return {};
  }
  bool main_window_visible() override { return frame_ != nullptr && frame_->IsShown(); }

  Result<void, std::string> setup_tray(TrayConfig config) override {
    auto tray = std::make_unique<TrayIcon>(std::move(config));
    const wxString tooltip = wx("Tessaravine");
    if (!tray->SetIcon(wxBitmapBundle(icon_), tooltip)) return std::string("the tray icon could not be set");
    tray_ = std::move(tray);
    return {};
  }
  // The icon stays set up either way: a tray host that starts later (a panel
  // after the login) takes it in.
  bool tray_available() override { return tray_ != nullptr && wxTaskBarIcon::IsAvailable(); }

  void set_page_invoke(PageInvoke invoke) override { page_->set_invoke(std::move(invoke)); }
  void set_close_handler(std::function<bool()> handler) override { close_handler_ = std::move(handler); }
  void set_link_opener(std::function<void(const std::string&)> open) override {
    link_opener_ = open;
    page_->set_link_opener([open = std::move(open)](const std::string& url) {
      if (!url.starts_with("file:")) open(url);
    });
  }
  void evaluate_in_page(const std::string& script, std::function<void(bool, std::string)> done) override {
    wxTheApp->CallAfter([this, script, done = std::move(done)]() mutable { page_->evaluate(script, std::move(done)); });
  }

  std::optional<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters) override {
    wxFileDialog dialog(frame_, wx(title), wxEmptyString, wxEmptyString, wildcard(filters),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().utf8_string();
  }
  std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                              const std::vector<FileFilter>& filters) override {
    wxFileDialog dialog(frame_, wx(title), wxEmptyString, wx(default_name), wildcard(filters),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().utf8_string();
  }
  std::optional<std::string> open_folder_dialog(const std::string& title) override {
    wxDirDialog dialog(frame_, wx(title), wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().utf8_string();
  }
  void message_dialog(const std::string& title, const std::string& message) override {
    wxMessageBox(wx(message), wx(title), wxOK, frame_);
  }

  // An alert or a confirmation from the page, modal over the window.
  std::optional<bool> script_dialog(int type, const std::string& message) {
    const bool chinese = page_->language().starts_with("zh");
    const bool question = type != ScriptDialogs::kAlert;
    wxMessageDialog dialog(frame_, wx(message), frame_->GetTitle(),
                           question ? (wxOK | wxCANCEL | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION));
    if (question) {
      dialog.SetOKCancelLabels(wx(chinese ? "确定" : "OK"), wx(chinese ? "取消" : "Cancel"));
    } else {
      dialog.SetOKLabel(wx(chinese ? "确定" : "OK"));
    }
    return dialog.ShowModal() == wxID_OK;
  }

  // The page's process died: the page is loaded again, unless it died too
  // often lately; then the window says so and waits to be asked.
  void on_renderer_gone(const char* reason) {
    page_->on_navigation();
    if (renderer_deaths_.count_and_give_up(std::chrono::steady_clock::now())) {
      wxLogError("The interface's page process ended (%s), %d times within a minute: it is not loaded again "
                 "until the user asks",
                 reason, RendererDeaths::kMostDeaths);
      show_renderer_notice();
      return;
    }
    wxLogWarning("The interface's page process ended (%s): loading the interface again", reason);
    wxTheApp->CallAfter([this] { web_->LoadURL(kPageUrl); });
  }

  // What the window shows in place of the page when it gave up loading it.
  wxPanel* make_renderer_notice() {
    renderer_notice_ = new wxPanel(frame_);
    notice_title_ = new wxStaticText(renderer_notice_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL);
    notice_title_->SetFont(notice_title_->GetFont().Bold().Scaled(1.4f));
    notice_text_ = new wxStaticText(renderer_notice_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxALIGN_CENTRE_HORIZONTAL);
    notice_retry_ = new wxButton(renderer_notice_, wxID_RETRY);
    notice_retry_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { retry_page(); });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddStretchSpacer(2);
    column->Add(notice_title_, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT, 24);
    column->AddSpacer(12);
    column->Add(notice_text_, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT, 24);
    column->AddSpacer(24);
    column->Add(notice_retry_, 0, wxALIGN_CENTRE_HORIZONTAL);
    column->AddStretchSpacer(3);
    renderer_notice_->SetSizer(column);
    return renderer_notice_;
  }

  void show_renderer_notice() {
    const bool chinese = page_->language().starts_with("zh");
    notice_title_->SetLabel(wx(chinese ? "界面意外停止" : "The interface stopped unexpectedly"));
    notice_text_->SetLabel(wx(chinese ? "界面在一分钟内意外停止了三次，因此不再自动重新加载。您的书签不受影响。"
                                      : "It stopped three times within a minute, so it is not loaded again by "
                                        "itself. Your bookmarks are safe."));
    notice_retry_->SetLabel(wx(chinese ? "重试" : "Try Again"));
    web_->Hide();
    renderer_notice_->Show();
    frame_->Layout();
    notice_retry_->SetDefault();
    notice_retry_->SetFocus();
  }

  void retry_page() {
    wxLogMessage("Loading the interface again, as the user asked");
    renderer_deaths_.forget();
    renderer_notice_->Hide();
    web_->Show();
    frame_->Layout();
    web_->LoadURL(kPageUrl);
  }

  void post(std::function<void()> task) override { wxTheApp->CallAfter(task); }
  // Called from any thread. Events that arrive before the UI thread takes the
  // first of them go to the page together, in their order.
  void deliver_event(const std::string& name, const std::string& payload_json) override {
    bool first = false;
    {
      std::lock_guard lock(pending_events_mutex_);
      first = pending_events_.empty();
      pending_events_.emplace_back(name, payload_json);
    }
    if (first) wxTheApp->CallAfter([this] { deliver_pending_events(); });
  }
  void deliver_pending_events() {
    std::vector<std::pair<std::string, std::string>> events;
    {
      std::lock_guard lock(pending_events_mutex_);
      events.swap(pending_events_);
    }
    page_->deliver_all(std::move(events));
  }
  void quit(int code) override {
    wxTheApp->CallAfter([this, code] {
      exit_code_ = code;
      if (tray_) tray_->RemoveIcon();
      wxTheApp->ExitMainLoop();
    });
  }
  int run(std::function<void()> on_ready) override {
    wxTheApp->CallAfter(on_ready);
    wxTheApp->OnRun();
    return exit_code_;
  }

 private:
  wxIcon icon_;
  wxFrame* frame_ = nullptr;
  wxWebView* web_ = nullptr;
  std::unique_ptr<PageBridge> page_;
  std::mutex pending_events_mutex_;
  std::vector<std::pair<std::string, std::string>> pending_events_;
  ScriptDialogs dialogs_;
  RendererWatch renderer_;
  RendererDeaths renderer_deaths_;
  wxPanel* renderer_notice_ = nullptr;
  wxStaticText* notice_title_ = nullptr;
  wxStaticText* notice_text_ = nullptr;
  wxButton* notice_retry_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
  std::function<bool()> close_handler_;
  std::function<void(const std::string&)> link_opener_;
  int exit_code_ = 0;
};

}  // namespace

}  // namespace tessaravine::app::platform

// C linkage only keeps the entry's name plain for dlsym; the loader is C++
// of the same build and calls it through MakeWxUiFunction, so returning a
// C++ type is safe.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" tessaravine::Result<tessaravine::app::platform::WxUiParts, std::string> tessaravine_make_wx_ui(
    int& argc, char** argv, const tessaravine::app::WindowConfig& window,
    const tessaravine::app::platform::PageSource& page) {
  using namespace tessaravine::app::platform;
  wxApp::SetInstance(new WindowApp);
  if (!wxEntryStart(argc, argv)) return std::string("the window toolkit could not start");
  // A wx log error would otherwise open a modal dialog.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  if (!wxTheApp->CallOnInit()) return std::string("the window toolkit could not initialise");
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    return std::string("no web view is available on this system");
  }
  WxUiParts parts;
  parts.ui = std::make_unique<WxUi>(window, page);
  // Called from any thread; the notification is made on the UI thread.
  parts.notifier = [](const std::string& title, const std::string& body) {
    wxTheApp->CallAfter([title, body] {
      wxNotificationMessage notification(wx(title), wx(body));
      notification.Show();
    });
    return true;
  };
  return parts;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The entry point must match the loader's type.
static_assert(std::is_same_v<decltype(&tessaravine_make_wx_ui), tessaravine::app::platform::MakeWxUiFunction>);
