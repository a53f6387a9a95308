/*
 * Fills the application context from build-time constants, on a helper thread with its own stack
 * size, while the caller waits. A job on the caller's stack carries the builder in and the context
 * out, and a job left without a context means the build failed. At start-up either kind of failure
 * ends the program.
 */
#include "app/core/app_context.h"

#include <pthread.h>

#include <optional>

#include "app/core/fatal.h"
#include "shared/util/os_error.h"

#ifndef TESSARAVINE_APP_IDENTIFIER
// This and the following fallbacks apply only where the build defines no value.
#define TESSARAVINE_APP_IDENTIFIER "com.tessaravine.app"
#endif
#ifndef TESSARAVINE_VERSION
#define TESSARAVINE_VERSION "0.0.0"
#endif
#ifndef TESSARAVINE_UPDATER_ENDPOINT
#define TESSARAVINE_UPDATER_ENDPOINT ""
#endif
#ifndef TESSARAVINE_UPDATER_PUBKEY
#define TESSARAVINE_UPDATER_PUBKEY ""
#endif
#ifndef TESSARAVINE_ANALYTICS_KEY
#define TESSARAVINE_ANALYTICS_KEY ""
#endif

namespace tessaravine::app {

AppContext build_app_context() {
  AppContext context;
  context.identifier = TESSARAVINE_APP_IDENTIFIER;
  context.product_name = "Tessaravine";
  context.version = TESSARAVINE_VERSION;
  context.updater = {TESSARAVINE_UPDATER_ENDPOINT, TESSARAVINE_UPDATER_PUBKEY};
  context.analytics_key = TESSARAVINE_ANALYTICS_KEY;
  return context;
}

namespace {

struct ThreadJob {
  // Borrowed from the caller, which outlives the thread because it joins it.
  const std::function<AppContext()>* builder;
  std::optional<AppContext> context;
};

void* context_thread_main(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  pthread_setname_np(pthread_self(), "tv-app-context");
  // An exception leaving a thread's start function would end the whole process, so none may pass
  // this point.
  try {
    job->context = (*job->builder)();
  } catch (...) {
    // Leaves no context: the caller reports the abnormal end.
  }
  return nullptr;
}

}  // namespace

Result<AppContext, ContextThreadError> build_context_on_thread(const std::function<AppContext()>& builder) {
  ThreadJob job{&builder, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The pthread calls return their error number instead of setting errno; a refused stack size
  // therefore skips creation and is reported as a Spawn failure too.
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return ContextThreadError{ContextThreadError::Kind::Spawn,
                              "unable to create thread with 8MiB stack: " + OsError{error}.numbered_text()};
  }
  // Joining must come before job is read or goes out of scope, since the thread writes into it.
  pthread_join(thread, nullptr);
  if (!job.context) {
    return ContextThreadError{ContextThreadError::Kind::Failed,
                              "the thread creating the generated application context failed"};
  }
  return std::move(*job.context);
}

AppContext build_app_context_or_exit() {
  auto context = build_context_on_thread(build_app_context);
  if (!context) {
    if (context.error().kind == ContextThreadError::Kind::Spawn) fatal(context.error().message);
    fatal("the generated application context failed during its creation");
  }
  return std::move(context).value();
}

}  // namespace tessaravine::app
