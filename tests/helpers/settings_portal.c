/* A stand-in for the desktop's settings portal in the colour-scheme tests.
 * It owns org.freedesktop.portal.Desktop on the session bus and answers
 * org.freedesktop.appearance color-scheme with the value given on the
 * command line; each line on standard input ("0", "1", "2") changes the
 * value and emits SettingChanged. It prints "ready" once it owns the name
 * and ends with its input or its bus.
 *
 *   velira_test_settings_portal [--read-only | --silent] VALUE
 *
 * --read-only: serves Read only, as portals before ReadOne did.
 * --silent: never answers, like a portal that hangs. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char introspection[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    " <method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "  <arg type='v' direction='out'/></method>"
    " <method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "  <arg type='v' direction='out'/></method>"
    " <signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    " <property name='version' type='u' access='read'/>"
    "</interface></node>";

static guint32 scheme;
static gboolean read_only, silent;
static GDBusConnection* bus;
static GMainLoop* loop;

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (silent) {
    g_object_ref(invocation); /* held, never answered */
    return;
  }
  gboolean one = strcmp(method, "ReadOne") == 0;
  if (one && read_only) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne");
    return;
  }
  const gchar *space, *key;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (strcmp(space, "org.freedesktop.appearance") != 0 || strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
    return;
  }
  GVariant* value = g_variant_new_uint32(scheme);
  /* Read has always wrapped the value in one variant more. */
  if (!one) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)property, (void)error, (void)data;
  return g_variant_new_uint32(read_only ? 1 : 2);
}

static const GDBusInterfaceVTable vtable = {on_call, on_get_property, NULL, {0}};

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  gchar* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
  }
  scheme = (guint32)strtoul(line, NULL, 10);
  g_free(line);
  g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(scheme)),
                                NULL);
  g_dbus_connection_flush_sync(bus, NULL, NULL);
  printf("changed %u\n", scheme);
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

static void on_name_acquired(GDBusConnection* connection, const gchar* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  exit(1); /* the name is someone else's, or the bus has gone */
}

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (strcmp(argv[i], "--read-only") == 0) read_only = TRUE;
    else if (strcmp(argv[i], "--silent") == 0) silent = TRUE;
  }
  if (i != argc - 1) {
    fprintf(stderr, "usage: %s [--read-only | --silent] VALUE\n", argv[0]);
    return 2;
  }
  scheme = (guint32)strtoul(argv[i], NULL, 10);
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_name_acquired, on_name_lost, NULL, NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  return 0;
}
