/*
 * Works out whether the desktop wants light or dark and writes the answer to GtkSettings. Three
 * inputs, the settings portal, GNOME's GSettings key and the GTK theme, each update their own
 * field of sources_; apply then decides from all of them together. The constructor reads the two
 * local inputs and applies them before it asks the portal, whose answers arrive asynchronously.
 * Callbacks carry a plain pointer to the object, so cancellation and disconnecting in the
 * destructor are what keep them from using it afterwards.
 */
#include "host/gtk/color_scheme.h"

#include <memory>
#include <optional>
#include <string_view>

#include "host/gtk/guarded.h"

namespace velira {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr char kGnomeInterface[] = "org.gnome.desktop.interface";
// A portal that is slow to answer must not hold anything up: the fallback is
// already applied, and a portal that starts later is read when it appears.
constexpr int kPortalTimeoutMs = 1500;

// The color-scheme value inside a reply or signal; Read wraps it in one
// variant more than ReadOne does.
std::optional<ColorPreference> portal_preference(GVariant* value) {
  // Takes a reference of its own, so the caller's value stays valid while the wrappers are peeled
  // off. A uint32 inside two variants takes two rounds of the loop, one inside a single variant
  // takes one.
  GUniquePtr<GVariant> inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) inner.reset(g_variant_get_variant(inner.get()));
  // A value of another type counts as no answer from the portal, not as light.
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return preference_from_portal(g_variant_get_uint32(inner.get()));
}

// Cancelled means that the DesktopColorScheme is being or has been destroyed, so callbacks test
// this before they touch their data pointer. A null error gives false.
bool is_cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

DesktopColorScheme::DesktopColorScheme()
    : gtk_settings_(gtk_settings_get_default()), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())) {
  // Read before the first apply, which writes the same property. Read later, it could return this
  // class's own answer instead of the user's setting.
  gboolean prefer_dark = FALSE;
  g_object_get(gtk_settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  theme_prefers_dark_ = prefer_dark;
  g_signal_connect(gtk_settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), this);
  read_theme();
  watch_gsettings();
  apply();
  // Creating the proxy does not start the portal service, but a later method call may. The result
  // comes to on_portal_ready.
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SESSION,
      GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION),
      nullptr, kPortalName, kPortalPath, kSettingsInterface, cancellable_.get(), on_portal_ready, this);
}

// Calls still under way complete as cancelled and return before they use this object. GtkSettings
// outlives it, so its handler has to be removed by hand.
DesktopColorScheme::~DesktopColorScheme() {
  g_cancellable_cancel(cancellable_.get());
  g_signal_handlers_disconnect_by_data(gtk_settings_, this);
  if (gsettings_) g_signal_handlers_disconnect_by_data(gsettings_.get(), this);
  if (portal_) g_signal_handlers_disconnect_by_data(portal_.get(), this);
}

void DesktopColorScheme::watch_gsettings() {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  if (!schemas) return;
  const GUniquePtr<GSettingsSchema> schema(
      g_settings_schema_source_lookup(schemas, kGnomeInterface, TRUE));
  // GSettings aborts the program on a missing schema or key, so both are checked first. Without
  // them gsettings_ stays null and this source says nothing.
  if (!schema || !g_settings_schema_has_key(schema.get(), kColorScheme)) return;
  gsettings_ = GRef<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
  // GSettings reports changes of a key only once it has been read.
  g_signal_connect(gsettings_.get(), "changed::color-scheme", G_CALLBACK(on_gsettings_changed), this);
  read_gsettings();
}

void DesktopColorScheme::read_gsettings() {
  const GChars value(g_settings_get_string(gsettings_.get(), kColorScheme));
  sources_.gsettings = preference_from_gsettings(value.get());
}

void DesktopColorScheme::read_theme() {
  // GTK_THEME replaces the configured theme outright.
  const char* forced = g_getenv("GTK_THEME");
  gchar* configured = nullptr;
  g_object_get(gtk_settings_, "gtk-theme-name", &configured, nullptr);
  const GChars name(configured);
  const char* theme = forced ? forced : name.get();
  // The user's own dark preference wins whatever the theme is called; the name matters when that
  // preference is off. No name at all counts as not dark.
  sources_.theme_dark = theme_prefers_dark_ || (theme && theme_name_is_dark(theme));
}

void DesktopColorScheme::read_portal() {
  // Asks for one key of one namespace without blocking; on_portal_read takes the answer. The
  // cancellable guards the plain this pointer.
  g_dbus_proxy_call(portal_.get(), portal_read_one_ ? "ReadOne" : "Read",
                    g_variant_new("(ss)", kAppearance, kColorScheme), G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs,
                    cancellable_.get(), on_portal_read, this);
}

void DesktopColorScheme::apply() {
  // Can be called after any source changes, as the decision is made afresh from sources_. If dark
  // is already shown and a second source also turns dark, nothing is written.
  const gboolean dark = prefers_dark(sources_);
  gboolean shown = FALSE;
  g_object_get(gtk_settings_, "gtk-application-prefer-dark-theme", &shown, nullptr);
  g_debug("colour scheme: %s", dark ? "dark" : "light");
  // Every set notifies WebKit, which restyles every page: only real changes.
  if (shown != dark) g_object_set(gtk_settings_, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void DesktopColorScheme::on_portal_ready(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  auto proxy = GRef<GDBusProxy>::adopt(g_dbus_proxy_new_for_bus_finish(result, &raw));
  const GErrorPtr error(raw);
  // Has to come before data is used: after a cancel the object may be gone.
  if (is_cancelled(error.get())) return;
  auto* self = static_cast<DesktopColorScheme*>(data);
  // The fallbacks applied in the constructor stay in force.
  if (!proxy) {
    g_debug("no settings portal: %s", error->message);
    return;
  }
  guarded("settings portal", [&] {
    self->portal_ = std::move(proxy);
    // Both signals are connected before the first read, so a change that comes while the read is
    // under way is still noticed.
    g_signal_connect(self->portal_.get(), "g-signal", G_CALLBACK(on_portal_signal), self);
    g_signal_connect(self->portal_.get(), "notify::g-name-owner", G_CALLBACK(on_portal_owner), self);
    self->read_portal();
  });
}

void DesktopColorScheme::on_portal_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  const GUniquePtr<GVariant> reply(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &raw));
  const GErrorPtr error(raw);
  if (is_cancelled(error.get())) return;
  auto* self = static_cast<DesktopColorScheme*>(data);
  guarded("settings portal", [&] {
    // The flag limits this to one retry. With ReadOne unknown, the call is repeated as Read; if
    // Read is unknown too, the error branch below takes over.
    if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) && self->portal_read_one_) {
      self->portal_read_one_ = false;  // a portal older than ReadOne
      self->read_portal();
      return;
    }
    if (error) {
      // No portal, none that knows the appearance, or none that answers in time.
      g_debug("the settings portal did not answer: %s", error->message);
      // Forgets any earlier portal answer, so a stale one cannot outweigh the fallbacks.
      self->sources_.portal.reset();
    } else {
      // The reply is a tuple, and its first child holds the setting's value.
      const GUniquePtr<GVariant> value(g_variant_get_child_value(reply.get(), 0));
      self->sources_.portal = portal_preference(value.get());
    }
    self->apply();
  });
}

void DesktopColorScheme::on_portal_signal(GDBusProxy*, const gchar*, const gchar* signal, GVariant* parameters,
                                          DesktopColorScheme* self) {
  // The type is checked before unpacking, because g_variant_get requires a format that matches the
  // value.
  if (std::string_view(signal) != "SettingChanged" || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  guarded("settings portal", [&] {
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* raw = nullptr;
    // The & makes both strings point into parameters, so they are not freed; the variant comes
    // with a reference of its own, which value releases.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &raw);
    const GUniquePtr<GVariant> value(raw);
    // The portal announces changes of other settings with the same signal.
    if (std::string_view(space) != kAppearance || std::string_view(key) != kColorScheme) return;
    self->sources_.portal = portal_preference(value.get());
    self->apply();
  });
}

// A portal that starts (or restarts) after us is asked again; one that
// goes away leaves the decision to the fallbacks.
void DesktopColorScheme::on_portal_owner(GDBusProxy* proxy, GParamSpec*, DesktopColorScheme* self) {
  guarded("settings portal", [&] {
    const GChars owner(g_dbus_proxy_get_name_owner(proxy));
    // A null owner means that the portal has left the bus. A new owner gets a fresh read, which
    // ends in apply by itself.
    if (owner) {
      self->read_portal();
    } else {
      self->sources_.portal.reset();
      self->apply();
    }
  });
}

void DesktopColorScheme::on_gsettings_changed(GSettings*, const gchar*, DesktopColorScheme* self) {
  guarded("color scheme", [&] {
    self->read_gsettings();
    self->apply();
  });
}

// Cannot trigger itself: apply writes the dark preference, while this handler listens to the theme
// name.
void DesktopColorScheme::on_theme_changed(GtkSettings*, GParamSpec*, DesktopColorScheme* self) {
  guarded("color scheme", [&] {
    self->read_theme();
    self->apply();
  });
}

}  // namespace velira
