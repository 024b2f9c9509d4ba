// The compound-file library is built on GLib, whose headers must come before
// Qt's keyword macros.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include "Storage.h"

#include "Openfile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Owns one reference to a GLib object.
template <typename T>
struct GRef {
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* o) : p(o) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    ~GRef() { reset(); }
    void reset(T* o = nullptr)
    {
        if (p)
            g_object_unref(p);
        p = o;
    }
};

bool wantsWrite(uint32_t access) { return (access & (stgm::Write | stgm::ReadWrite)) != 0; }

// The element `name` of `dir`, compared without regard to case as compound
// files do; null when there is none.
GsfInput* childByName(GsfInfile* dir, const QString& name)
{
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* childName = gsf_infile_name_by_index(dir, i);
        if (childName && QString::fromUtf8(childName).compare(name, Qt::CaseInsensitive) == 0)
            return gsf_infile_child_by_index(dir, i);
    }
    return nullptr;
}

bool isStorage(GsfInput* element) { return GSF_IS_INFILE(element) && gsf_infile_num_children(GSF_INFILE(element)) >= 0; }

// Opens element `name` of an open storage; `wantStorage` chooses between a
// storage and a stream. Sets *out on crOpened.
int openElement(GsfInfile* dir, bool dirWritable, const QString& name, int mode, uint32_t access, bool wantStorage,
                GsfInput** out)
{
    if (mode != comOpenExisting && mode != comOpenOrCreate)
        return crFailed; // storages are read only: nothing can be created
    // Write access to an element needs a storage opened for writing.
    if (wantsWrite(access) && !dirWritable)
        return crFailed;
    GsfInput* child = childByName(dir, name);
    if (!child)
        return mode == comOpenExisting ? crNotFound : crFailed;
    if (isStorage(child) != wantStorage) {
        g_object_unref(child);
        return mode == comOpenExisting ? crNotFound : crFailed;
    }
    *out = child;
    return crOpened;
}

} // namespace

struct CompoundStorage::Impl {
    GRef<GsfInput> source; // the file, for a root storage
    GRef<GsfInfile> dir;
    bool writable = false; // opened with write access
    QString error;         // why the file could not be opened
};

CompoundStorage::CompoundStorage(const QString& name, CompoundStorage* parent)
    : m_parent(parent), m_name(name), d(std::make_unique<Impl>())
{
}

CompoundStorage::~CompoundStorage() { Close(false); }

bool CompoundStorage::IsOpen() const { return d->dir.p != nullptr; }

const QString& CompoundStorage::ErrorText() const { return d->error; }

int CompoundStorage::Open(int mode, uint32_t access)
{
    Close(false);
    d->error.clear();
    if (m_name.isEmpty() || m_name.size() > kMaxName)
        return crFailed;
    access |= stgm::ShareExclusive;

    if (m_parent) {
        if (!m_parent->IsOpen())
            return crParentClosed;
        GsfInput* child = nullptr;
        const int r = openElement(m_parent->d->dir.p, m_parent->d->writable, m_name, mode, access, true, &child);
        if (r == crOpened) {
            d->dir.reset(GSF_INFILE(child));
            d->writable = wantsWrite(access);
        }
        return r;
    }

    access |= stgm::Transacted;
    if (mode != comOpenExisting && mode != comOpenOrCreate)
        return crFailed;
    // A file opened for writing must be writable, though nothing is written.
    bool missing = false;
    const int fd = openRegularDescriptor(m_name, wantsWrite(access), &d->error, &missing);
    if (fd < 0)
        return missing && mode == comOpenExisting ? crNotFound : crFailed;
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        d->error = QStringLiteral("The file could not be opened: %1.").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return crFailed;
    }
    // The input closes the file when it goes.
    const QByteArray path = QFile::encodeName(m_name);
    GsfInput* input = gsf_input_stdio_new_FILE(path.constData(), file, FALSE);
    if (!input) {
        ::fclose(file);
        return crFailed;
    }
    d->source.reset(input);
    GError* err = nullptr;
    GsfInfile* dir = gsf_infile_msole_new(input, &err);
    if (!dir) {
        if (err)
            g_error_free(err);
        d->source.reset();
        return crFailed;
    }
    d->dir.reset(dir);
    d->writable = wantsWrite(access);
    return crOpened;
}

int CompoundStorage::Commit() { return IsOpen() ? crOpened : crFailed; }

int CompoundStorage::Close(bool commit)
{
    if (!IsOpen())
        return crOpened;
    const int r = commit ? Commit() : crOpened;
    d->dir.reset();
    d->source.reset();
    d->writable = false;
    return r;
}

struct CompoundStream::Impl {
    GRef<GsfInput> input;
};

CompoundStream::CompoundStream(const QString& name, CompoundStorage* parent)
    : m_parent(parent), m_name(name), d(std::make_unique<Impl>())
{
}

CompoundStream::~CompoundStream() { Close(false); }

bool CompoundStream::IsOpen() const { return d->input.p != nullptr; }

int CompoundStream::Open(int mode, uint32_t access)
{
    Close(false);
    if (m_name.isEmpty() || m_name.size() > CompoundStorage::kMaxName)
        return crFailed;
    if (!m_parent || !m_parent->IsOpen())
        return crParentClosed;
    GsfInput* child = nullptr;
    const int r = openElement(m_parent->d->dir.p, m_parent->d->writable, m_name, mode,
                              access | stgm::ShareExclusive, false, &child);
    if (r == crOpened)
        d->input.reset(child);
    return r;
}

int CompoundStream::Commit() { return IsOpen() ? crOpened : crFailed; }

int CompoundStream::Close(bool commit)
{
    if (!IsOpen())
        return crOpened;
    const int r = commit ? Commit() : crOpened;
    d->input.reset();
    return r;
}

int64_t CompoundStream::Read(char* buffer, int64_t count)
{
    if (!IsOpen() || count < 0 || (count > 0 && !buffer))
        return crFailed;
    const int64_t left = static_cast<int64_t>(gsf_input_remaining(d->input.p));
    const int64_t n = std::min(count, std::max<int64_t>(left, 0));
    if (n == 0)
        return 0;
    if (!gsf_input_read(d->input.p, static_cast<size_t>(n), reinterpret_cast<guint8*>(buffer)))
        return crFailed;
    return n;
}
