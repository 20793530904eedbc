#include "common/AppendFile.h"

#include <cstring>

bool CAppendFile::Open(const char* path)
{
    Close();
    if (path != nullptr && path[0] != '\0')
        m_file = std::fopen(path, "a");
    return m_file != nullptr;
}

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
