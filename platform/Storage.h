#pragma once
// Compound files (structured storage): a root storage is the file itself;
// storages hold further storages and streams, each found by name. These two
// small classes open existing storages and streams, read streams and close
// them; files are only ever read, never changed.
#include <QString>
#include <cstdint>
#include <memory>

// Access flags of Open, with the values the storage interface gives them.
namespace stgm {
constexpr uint32_t Read = 0x0;
constexpr uint32_t Write = 0x1;
constexpr uint32_t ReadWrite = 0x2;
constexpr uint32_t ShareExclusive = 0x10;
constexpr uint32_t Create = 0x1000;
constexpr uint32_t Transacted = 0x10000;
} // namespace stgm

// Modes of Open.
enum CompoundOpenMode : int {
    comOpenExisting = 1,
    comCreate = 2,
    comOpenOrCreate = 4,
};

// Results of Open, Close and Read.
enum CompoundResult : int {
    crCreated = 2,
    crOpened = 1,
    crNotFound = 0,
    crParentClosed = -1,
    crFailed = -2,
};

class CompoundStream;

class CompoundStorage {
public:
    // A root storage when `parent` is null (name: the file's path), else the
    // storage of that name inside `parent`, which must outlive it. Names
    // longer than kMaxName characters cannot be opened.
    explicit CompoundStorage(const QString& name, CompoundStorage* parent = nullptr);
    // Closes without commit.
    ~CompoundStorage();
    CompoundStorage(const CompoundStorage&) = delete;
    CompoundStorage& operator=(const CompoundStorage&) = delete;

    static constexpr int kMaxName = 260;

    // mode: comOpenExisting, comCreate or comOpenOrCreate; access: stgm
    // flags (ShareExclusive is always added, Transacted for a root).
    // Returns crOpened, crNotFound (no such file or element), crParentClosed
    // or crFailed. Nothing is ever written, so nothing can be created:
    // comCreate fails, and comOpenOrCreate opens an element that exists and
    // fails otherwise. Write access needs a file that can be written and,
    // for an element, a parent opened for writing. Opening an open storage
    // reopens it.
    int Open(int mode, uint32_t access);
    // Nothing to do when closed (crOpened). With commit, commits first;
    // then releases the storage. crOpened, or crFailed when the commit failed.
    int Close(bool commit);
    // Commits the storage's changes: crOpened when open (nothing is ever
    // changed), crFailed when closed.
    int Commit();

    bool IsOpen() const;
    // Why the last Open of a root storage could not open its file, as a
    // sentence; empty when the file opened (or Open failed for another
    // reason).
    const QString& ErrorText() const;
    CompoundStorage* Parent() const { return m_parent; }
    const QString& Name() const { return m_name; }

private:
    friend class CompoundStream;
    struct Impl;
    CompoundStorage* m_parent;
    QString m_name;
    std::unique_ptr<Impl> d;
};

class CompoundStream {
public:
    // The stream of that name inside `parent`, which must outlive it.
    CompoundStream(const QString& name, CompoundStorage* parent);
    ~CompoundStream();
    CompoundStream(const CompoundStream&) = delete;
    CompoundStream& operator=(const CompoundStream&) = delete;

    // As CompoundStorage::Open.
    int Open(int mode, uint32_t access);
    int Close(bool commit);
    int Commit();
    // Reads up to `count` bytes at the current position into `buffer`;
    // returns the bytes read (fewer at the end of the stream), or crFailed
    // when the stream is closed, count is negative or the read fails.
    int64_t Read(char* buffer, int64_t count);

    bool IsOpen() const;
    CompoundStorage* Parent() const { return m_parent; }
    const QString& Name() const { return m_name; }

private:
    struct Impl;
    CompoundStorage* m_parent;
    QString m_name;
    std::unique_ptr<Impl> d;
};
