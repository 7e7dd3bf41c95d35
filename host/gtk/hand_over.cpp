#include "host/gtk/hand_over.h"

#include <cstdlib>
#include <string>

#include "config/app_config.h"
#include "host/gtk/gio_owned.h"

namespace {

// GApplication plus what GtkApplication adds to a remote launch's message:
// the start-up id, with which the running window may take the focus.
struct VeliraLauncher {
  GApplication parent;
};
struct VeliraLauncherClass {
  GApplicationClass parent_class;
};

G_DEFINE_TYPE(VeliraLauncher, velira_launcher, G_TYPE_APPLICATION)

void velira_launcher_add_platform_data(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(velira_launcher_parent_class)->add_platform_data(application, builder);
  const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
  if (startup_id && g_utf8_validate(startup_id, -1, nullptr)) {
    g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(startup_id));
  }
}

void velira_launcher_class_init(VeliraLauncherClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = velira_launcher_add_platform_data;
}

void velira_launcher_init(VeliraLauncher*) {}

}  // namespace

namespace velira {

std::optional<int> hand_over_to_running_instance(int argc, char** argv) {
  // A launcher never takes the name itself: a launch that finds no instance
  // starts the host, which claims it (and settles a race of two first
  // launches, as the host always has).
  const std::string identifier(config::kIdentifier);
  const auto launcher = GRef<GApplication>::adopt(G_APPLICATION(
      g_object_new(velira_launcher_get_type(), "application-id", identifier.c_str(), "flags",
                   G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER, nullptr)));
  // Registering as a launcher asks the running instance for its actions:
  // it fails when none runs (or there is no session bus at all).
  if (!g_application_register(launcher.get(), nullptr, nullptr) || !g_application_get_is_remote(launcher.get())) {
    return std::nullopt;
  }
  return g_application_run(launcher.get(), argc, argv);
}

}  // namespace velira
