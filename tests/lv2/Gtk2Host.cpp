// The LV2 editor embedded as a GTK 2 host embeds it (Ardour's way): suil's X11-in-GTK2 wrapper in
// an alignment below a row of the host's own buttons, in a window the user may not resize when
// the editor says it sizes itself (ui:noUserResize). With --keep W H the window keeps that size
// whatever the editor asks for, as a host that never follows its editor. No audio runs.
//
// Usage: kaldro_gtk2_host BUNDLE URI [--keep W H]
#include <gtk/gtk.h>
#include <lilv/lilv.h>
#include <suil/suil.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
// URIs and the numbers given to them. Nothing is ever removed, so a number stays valid for the
// whole run.
std::map<std::string, LV2_URID> ids;

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    // emplace keeps an entry that is already there, so asking again returns the first number.
    // Counting starts at 1 because LV2 reserves 0 for "no URID".
    return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
}

// What the editor writes to a port is dropped; its way to the plug-in is the instance handle
// passed further down.
void ignoreWrite (SuilController, uint32_t, uint32_t, uint32_t, const void*) {}
uint32_t noPort (SuilController, const char*) { return LV2UI_INVALID_PORT_INDEX; }

// Gives back the exit code, so main can report and leave in one statement.
int fail (const char* what)
{
    std::fprintf (stderr, "kaldro_gtk2_host: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Must run before the arguments are counted, since GTK takes its own options out of argc and
    // argv.
    gtk_init (&argc, &argv);
    if (argc != 3 && ! (argc == 6 && std::strcmp (argv[3], "--keep") == 0))
        return fail ("usage: kaldro_gtk2_host BUNDLE URI [--keep W H]");
    const bool keep = argc == 6;

    auto* world = lilv_world_new();
    // lilv expects a bundle URI to end in a slash; without it the files inside would not resolve
    // against the folder.
    auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (argv[1]) + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    auto* uri = lilv_new_uri (world, argv[2]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    // The map, the options and the values they point to are locals of main, which outlive the
    // plug-in instance that is handed pointers to them.
    LV2_URID_Map map { nullptr, mapUri };
    const int32_t maxLength = 4096, minLength = 1;
    const auto intType = mapUri (nullptr, LV2_ATOM__Int);
    // The keys and the type go through the same mapUri the plug-in receives, so both sides agree
    // on the numbers. The zeroed entry ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    // Needed although it is never activated or run, because the editor is given its handle.
    auto* instance = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    const char* const gtkUi = LV2_UI__GtkUI;
    const LilvUI* ui = nullptr;
    const LilvNode* uiType = nullptr;
    auto* uis = lilv_plugin_get_uis (plugin);
    // The first UI class that suil can show in GTK 2 wins; the null check keeps later matches from
    // replacing it. The matched class is kept as well, since suil picks its wrapper by it. Both
    // pointers belong to uis, which has to outlive their use.
    LILV_FOREACH (uis, i, uis)
    {
        const auto* candidate = lilv_uis_get (uis, i);
        const auto* classes = lilv_ui_get_classes (candidate);
        LILV_FOREACH (nodes, c, classes)
            if (ui == nullptr && suil_ui_supported (gtkUi, lilv_node_as_uri (lilv_nodes_get (classes, c))) > 0)
            {
                ui = candidate;
                uiType = lilv_nodes_get (classes, c);
            }
    }
    if (ui == nullptr)
        return fail ("no editor this host can embed");

    // As Ardour decides it: a UI listing ui:noUserResize or ui:fixedSize gets a window the user
    // cannot resize, which GTK then sizes to what the editor asks for.
    auto* optional = lilv_new_uri (world, LV2_CORE__optionalFeature);
    auto* noUserResize = lilv_new_uri (world, LV2_UI__noUserResize);
    auto* fixedSize = lilv_new_uri (world, LV2_UI__fixedSize);
    const auto* uiUri = lilv_ui_get_uri (ui);
    // Either feature on its own is enough to lock the window.
    const bool userResizes = ! lilv_world_ask (world, uiUri, optional, noUserResize) && ! lilv_world_ask (world, uiUri, optional, fixedSize);

    auto* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title (GTK_WINDOW (window), "TESK KALDRO");
    gtk_window_set_wmclass (GTK_WINDOW (window), "kaldro-gtk2-host", "kaldro-gtk2-host");
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
    auto* column = gtk_vbox_new (FALSE, 0);
    auto* buttons = gtk_hbox_new (FALSE, 6);
    gtk_container_set_border_width (GTK_CONTAINER (buttons), 6);
    // Packed from the end, so "Presets" is rightmost and "Focus" leftmost. The buttons do nothing
    // when clicked; they take up room above the editor.
    for (const char* label : { "Presets", "Add", "Save", "Delete", "Bypass", "Focus" })
        gtk_box_pack_end (GTK_BOX (buttons), gtk_button_new_with_label (label), FALSE, FALSE, 0);
    // With both scales at 1 the child fills the whole area, so the editor's widget is given every
    // size change of the container.
    auto* container = gtk_alignment_new (0.5f, 0.5f, 1.0f, 1.0f);
    gtk_box_pack_start (GTK_BOX (column), buttons, FALSE, FALSE, 0);
    gtk_box_pack_start (GTK_BOX (column), container, TRUE, TRUE, 0);
    gtk_container_add (GTK_CONTAINER (window), column);

    // The raw LV2 handle, which lets the editor reach the live plug-in object in this process.
    LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    // The GTK container itself, not an X11 window id: suil's wrapper takes this and gives the
    // editor a window of its own kind.
    LV2_Feature parentFeature { LV2_UI__parent, container };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &instanceFeature, &parentFeature, nullptr };
    auto* host = suil_host_new (ignoreWrite, noPort, nullptr, nullptr);
    // suil wants file paths where lilv has file URIs. The parsed strings are ours to free, once
    // the editor has been made.
    char* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* editor = suil_instance_new (host, nullptr, gtkUi, argv[2], lilv_node_as_uri (uiUri), lilv_node_as_uri (uiType),
                                      bundlePath, binaryPath, uiFeatures);
    lilv_free (bundlePath);
    lilv_free (binaryPath);
    if (editor == nullptr)
        return fail ("the editor did not instantiate");

    auto* widget = static_cast<GtkWidget*> (suil_instance_get_widget (editor));
    // The wrapper may already have put itself into the parent it was given, and an alignment holds
    // only one child.
    if (gtk_bin_get_child (GTK_BIN (container)) == nullptr)
        gtk_container_add (GTK_CONTAINER (container), widget);
    // The size goes to the container, not the window: --keep 900 600 leaves 900 by 600 for the
    // editor, with the button row's height added above it.
    if (keep)
        gtk_widget_set_size_request (container, std::atoi (argv[4]), std::atoi (argv[5]));
    gtk_window_set_resizable (GTK_WINDOW (window), userResizes);
    gtk_widget_show_all (window);
    // Blocks until the window is destroyed, which the "destroy" handler turns into the end of the
    // loop.
    gtk_main();

    // The editor goes first, as it holds the plug-in's handle and was made through the suil host.
    // The world goes last, since the nodes and the plug-in's description belong to it.
    suil_instance_free (editor);
    suil_host_free (host);
    lilv_instance_free (instance);
    lilv_node_free (fixedSize);
    lilv_node_free (noUserResize);
    lilv_node_free (optional);
    lilv_node_free (uri);
    lilv_node_free (bundle);
    lilv_world_free (world);
    return 0;
}
