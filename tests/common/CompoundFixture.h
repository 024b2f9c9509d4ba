#pragma once
// Writes compound-file fixtures with the compound-file library's own writer.
// Include before Qt headers (the library is built on GLib).
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// One element of a compound file: a stream ("Dir/Name" for one inside a
// storage) with its bytes, or an empty storage when the path ends in '/'.
struct CompoundElement {
    std::string path;
    QByteArray data;
};

// Writes `elements` in order into a new compound file; false on failure.
// The writer keeps streams under 4096 bytes in the mini-stream and larger
// ones in regular sectors.
inline bool writeCompoundFile(const QString& fileName, const std::vector<CompoundElement>& elements)
{
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(fileName).constData(), &err);
    if (!sink) {
        if (err)
            g_error_free(err);
        return false;
    }
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    std::vector<std::pair<std::string, GsfOutfile*>> dirs; // in creation order
    auto dirFor = [&](const std::string& path) {
        GsfOutfile* parent = root;
        size_t start = 0;
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
            const std::string prefix = path.substr(0, slash);
            GsfOutfile* found = nullptr;
            for (auto& d : dirs)
                if (d.first == prefix)
                    found = d.second;
            if (!found) {
                const std::string name = path.substr(start, slash - start);
                found = GSF_OUTFILE(gsf_outfile_new_child(parent, name.c_str(), TRUE));
                dirs.emplace_back(prefix, found);
            }
            parent = found;
        }
        return std::make_pair(parent, path.substr(start));
    };
    bool ok = true;
    for (const CompoundElement& e : elements) {
        auto [dir, name] = dirFor(e.path);
        if (name.empty())
            continue;
        GsfOutput* s = gsf_outfile_new_child(dir, name.c_str(), FALSE);
        ok = ok && s && gsf_output_write(s, static_cast<size_t>(e.data.size()),
                                         reinterpret_cast<const guint8*>(e.data.constData()));
        if (s) {
            ok = gsf_output_close(s) && ok;
            g_object_unref(s);
        }
    }
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        ok = gsf_output_close(GSF_OUTPUT(it->second)) && ok;
        g_object_unref(it->second);
    }
    ok = gsf_output_close(GSF_OUTPUT(root)) && ok;
    g_object_unref(root);
    if (!gsf_output_is_closed(sink))
        ok = gsf_output_close(sink) && ok;
    g_object_unref(sink);
    return ok;
}

} // namespace fixture
