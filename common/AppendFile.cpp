/*
 * Open and OpenPrivate first close any open file. A null, empty or failed path then leaves m_file
 * null, and every write does nothing while it is null. Each write is flushed at once.
 */
#include "common/AppendFile.h"

#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

bool CAppendFile::Open(const char* path)
{
    Close();
    if (path != nullptr && path[0] != '\0')
        m_file = std::fopen(path, "a");
    return m_file != nullptr;
}

bool CAppendFile::OpenPrivate(const char* path)
{
    Close();
    if (path != nullptr && path[0] != '\0')
        m_file = OpenPrivateAppendStream(path);
    return m_file != nullptr;
}

#if !defined(_WIN32)
std::FILE* OpenPrivateAppendStream(const char* path)
{
    // The 0600 mode applies only when O_CREAT makes the file; an existing file keeps its
    // permissions.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    // fdopen failed, so the descriptor still belongs to this function and must be closed here.
    if (file == nullptr)
        ::close(fd);
    return file;
}
#endif

void CAppendFile::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

void CAppendFile::Write(const char* bytes, size_t length)
{
    if (m_file == nullptr || bytes == nullptr)
        return;
    std::fwrite(bytes, 1, length, m_file);
    std::fflush(m_file);
}

void CAppendFile::Write(const char* text)
{
    if (text != nullptr)
        Write(text, std::strlen(text));
}

void CAppendFile::WriteLine(const char* text)
{
    if (m_file == nullptr)
        return;
    if (text != nullptr)
        std::fputs(text, m_file);
    std::fputs("\n", m_file);
    std::fflush(m_file);
}
