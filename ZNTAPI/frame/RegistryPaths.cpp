#include "frame/RegistryPaths.h"

#include <KwCore/Installation.h>
#include <KwCore/Strings.h>

bool MapRegistryPath(std::u16string_view path, std::u16string* mapped)
{
    const std::u16string_view prefix
        = !path.empty() && path.front() == u'\\' ? std::u16string_view(u"\\SOFTWARE\\TOVU") : u"SOFTWARE\\TOVU";
    mapped->assign(path);
    if (!Kw::StartsWithIgnoreCase(path, prefix))
        return false;

    TOVUSxS::Installation installation;
    if (!TOVUSxS::GetCurrentInstallation(installation))
        return false;
    const std::u16string suffix
        = TOVUSxS::InstallUsesVersionedRegKeys() ? installation.name : installation.name + installation.version;
    if (suffix.empty())
        return false;

    std::u16string built(path.substr(0, prefix.size()));
    built += u'\\';
    built += suffix;
    // Already mapped: "...\TOVU\<suffix>" followed by the end or the next key.
    if (Kw::StartsWithIgnoreCase(path, built) && (path.size() == built.size() || path[built.size()] == u'\\'))
        return false;
    built += path.substr(prefix.size());
    *mapped = std::move(built);
    return true;
}
