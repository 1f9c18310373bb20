// What the JNG plug-in tells the host about itself: its texts, its version and
// its one module. The maker's name and addresses come from the build.
#include "jng_plugin/JNGExporter.h"
#include "jng_plugin/JNGImporter.h"
#include "kiln/Headers/InitializePlugin_Base.h"

#ifndef JNG_PLUGIN_AUTHOR
#define JNG_PLUGIN_AUTHOR "jngplugin project"
#endif
#ifndef JNG_PLUGIN_URL
#define JNG_PLUGIN_URL "https://jngplugin.example.invalid/"
#endif
#ifndef JNG_PLUGIN_EMAIL
#define JNG_PLUGIN_EMAIL "jngplugin@example.invalid"
#endif

void InitializePlugin(kiln::PluginInfo& info)
{
    info.author = JNG_PLUGIN_AUTHOR;
    info.description = "JNG image loader";
    info.url = JNG_PLUGIN_URL;
    info.email = JNG_PLUGIN_EMAIL;
    info.version.major = 0;
    info.version.minor = 8;

    info.modules.Append(kiln::ModuleInfoBase("JNGImporter", JNGImporter::UNIQUE_ID, kiln::MODULE_TYPE_IMAGE_READER,
                                             &JNGImporter::Create, &JNGImporter::Destroy));
#if defined(JNG_PLUGIN_WITH_EXPORTER)
    // Only the module built for the tests offers the writer, so that the
    // writing path can be driven through a host end to end.
    info.modules.Append(kiln::ModuleInfoBase("JNGExporter", JNGExporter::UNIQUE_ID, kiln::MODULE_TYPE_IMAGE_WRITER,
                                             &JNGExporter::Create, &JNGExporter::Destroy));
#endif
}
