/*
 * Implements the table-driven record base. A record registers up to two field blocks, each with
 * its table: parser attributes are found by attribute name and converted into the block at the
 * field's offset, the mapping getters and setters find fields by name, and the send helpers read
 * values back by attribute. Blocks are searched in registration order, so the first block that
 * knows a name wins. Heap texts belong to the record and are freed by ClearFields and the
 * destructor, so the blocks must stay alive until then.
 */
#include "store/StoreRecord.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/TextCompare.h"
#include "common/Utf8Text.h"
#include "common/Value.h"

namespace {

// An empty text buffer for StoreAttribute, which writes at most length + 1 bytes into it and
// releases it with free unless a heap field keeps it.
char* NewTextBlock(size_t length)
{
    char* block = AllocateText(length);
    block[0] = 0;
    return block;
}

// Both text kinds read as VALUE_TEXT; for a heap text ValueAt hands out the char* itself, not the
// slot that holds it.
int ValueTypeOf(int kind)
{
    switch (kind) {
    case FIELD_INT:    return VALUE_INT;
    case FIELD_DOUBLE: return VALUE_DOUBLE;
    default:           return VALUE_TEXT;
    }
}

}  // namespace

// Entries without an attribute are skipped, and the first match in table order is returned.
const StoreField* StoreFieldTable::FindAttribute(const char* attribute) const
{
    for (int i = 0; i < count; ++i) {
        if (fields[i].attribute != nullptr && TextEqualsNoCase(fields[i].attribute, attribute))
            return &fields[i];
    }
    return nullptr;
}

const StoreField* StoreFieldTable::FindName(const char* name) const
{
    for (int i = 0; i < count; ++i) {
        if (fields[i].name != nullptr && TextEqualsNoCase(fields[i].name, name))
            return &fields[i];
    }
    return nullptr;
}

CStoreRecord::CStoreRecord(CXmlElementHandler* parent)
    : CXmlElementHandler(parent), m_blocks{}, m_blockCount(0), m_startTagOpen(1)
{
}

CStoreRecord::~CStoreRecord()
{
    FreeHeapTexts();
}

// A third call is ignored, so its fields are neither parsed nor freed.
void CStoreRecord::AddFields(const StoreFieldTable& table, void* block, size_t size)
{
    if (m_blockCount >= 2)
        return;
    m_blocks[m_blockCount++] = Block{table, static_cast<char*>(block), size};
}

void CStoreRecord::FreeHeapTexts()
{
    for (int b = 0; b < m_blockCount; ++b) {
        const Block& block = m_blocks[b];
        for (int i = 0; i < block.table.count; ++i) {
            const StoreField& field = block.table.fields[i];
            if (field.kind != FIELD_HEAP_TEXT)
                continue;
            // The slot of a heap text holds a char*; it is set to null after freeing so that a
            // later ClearFields or the destructor does not free it again.
            char** text = reinterpret_cast<char**>(block.data + field.offset);
            std::free(*text);
            *text = nullptr;
        }
    }
}

void CStoreRecord::ClearFields()
{
    // The heap texts go first, because zeroing the block would lose their pointers.
    FreeHeapTexts();
    for (int b = 0; b < m_blockCount; ++b)
        std::memset(m_blocks[b].data, 0, m_blocks[b].size);
}

CXmlElementHandler* CStoreRecord::Enter()
{
    // So EndOwnStartTag takes the next start-tag end as this element's own, even when the record
    // handled an element in an earlier reply.
    m_startTagOpen = 1;
    // A target outlives replies: it takes this reply's encoding from its
    // parent again instead of keeping what an earlier reply declared.
    SetEncodingMode(XML_ENCODING_UNKNOWN);
    return this;
}

CXmlElementHandler* CStoreRecord::Parent()
{
    // A handler must never hand the parser a null; a record read without a
    // parent keeps the document to itself.
    return GetParent() ? GetParent() : this;
}

CXmlElementHandler* CStoreRecord::OnStartTagEnd(int)
{
    return Parent();
}

CXmlElementHandler* CStoreRecord::EndOwnStartTag(int selfClosing)
{
    if (!m_startTagOpen)
        return this;
    m_startTagOpen = 0;
    // For "<Order ... />" the start tag ends self-closing and the parent becomes current at once;
    // for "<Order ...>" the record stays current for its children, and the cleared flag keeps it
    // current through their tag ends too.
    return selfClosing ? Parent() : this;
}

const StoreField* CStoreRecord::FindByName(const char* name, const Block** block) const
{
    for (int b = 0; b < m_blockCount; ++b) {
        if (const StoreField* field = m_blocks[b].table.FindName(name)) {
            *block = &m_blocks[b];
            return field;
        }
    }
    return nullptr;
}

const StoreField* CStoreRecord::FindByAttribute(const char* attribute, const Block** block) const
{
    for (int b = 0; b < m_blockCount; ++b) {
        if (const StoreField* field = m_blocks[b].table.FindAttribute(attribute)) {
            *block = &m_blocks[b];
            return field;
        }
    }
    return nullptr;
}

void CStoreRecord::OnAttribute(const char* name, const char* value)
{
    const Block* block = nullptr;
    if (const StoreField* field = FindByAttribute(name, &block))
        StoreAttribute(*field, block->data, value);
}

void CStoreRecord::StoreAttribute(const StoreField& field, char* data, const char* value)
{
    void* target = data + field.offset;
    // A null value is stored as the empty text.
    if (value == nullptr)
        value = "";
    switch (field.kind) {
    // Numbers are zeroed before the conversion, so a field reads 0 unless the conversion writes
    // it.
    case FIELD_INT:
        // atoi, except that a number beyond the int range saturates.
        *static_cast<int*>(target) = 0;
        ValueToInt(value, VALUE_TEXT, static_cast<int*>(target));
        return;
    case FIELD_DOUBLE:
        *static_cast<double*>(target) = 0;
        ValueToDouble(value, VALUE_TEXT, static_cast<double*>(target));
        return;
    default:
        break;
    }

    // Decoding never lengthens a value, and the conversion only shortens
    // it; the width is applied to the stored 8-bit text, so a converted
    // field keeps as many characters as one of an 8-bit store and never
    // ends in half a UTF-8 sequence.
    size_t length = std::strlen(value);
    // The value is decoded into a temporary block; a heap field adopts it, while a fixed field
    // copies it, cut to width - 1, and frees it.
    char* text = NewTextBlock(length);
    if (field.flags & FIELD_RAW) {
        std::memcpy(text, value, length + 1);
    } else {
        DecodeXmlText(value, static_cast<int>(length), text, static_cast<int>(length) + 1);
        // QuickBooks and the programs hold cp1252 text: a store that
        // writes UTF-8 has every text converted, or its accented letters
        // and typographic quotes would arrive as two or three characters.
        if (GetEncodingMode() == XML_ENCODING_UTF8)
            ConvertUtf8ToCp1252(text);
    }

    // The previous heap text is freed and the new one adopted, so a repeated attribute keeps only
    // its last value.
    if (field.kind == FIELD_HEAP_TEXT) {
        char** heap = static_cast<char**>(target);
        std::free(*heap);
        *heap = text;
        return;
    }
    CopyTextBounded(static_cast<char*>(target), field.width, text);
    std::free(text);
}

const void* CStoreRecord::ValueAt(const StoreField& field, const Block& block, int* type)
{
    const char* place = block.data + field.offset;
    *type = ValueTypeOf(field.kind);
    if (field.kind == FIELD_HEAP_TEXT) {
        // An unset heap text reads as the empty text, never as a null.
        const char* text = *reinterpret_cast<char* const*>(place);
        return text ? text : "";
    }
    return place;
}

const void* CStoreRecord::GetAttributeValue(const char* attribute, int* type) const
{
    const Block* block = nullptr;
    const StoreField* field = FindByAttribute(attribute, &block);
    return field ? ValueAt(*field, *block, type) : nullptr;
}

const void* CStoreRecord::GetNamedField(const char* name, int* type) const
{
    const Block* block = nullptr;
    const StoreField* field = FindByName(name, &block);
    return field ? ValueAt(*field, *block, type) : nullptr;
}

// A null name, an unknown one or a read-only field (change bit 0) gives 0.
int CStoreRecord::ChangeBitOf(const char* name) const
{
    const Block* block = nullptr;
    const StoreField* field = name != nullptr ? FindByName(name, &block) : nullptr;
    return field != nullptr ? field->changeBit : 0;
}

size_t CStoreRecord::TextCapacity(const char* name) const
{
    const Block* block = nullptr;
    const StoreField* field = name != nullptr ? FindByName(name, &block) : nullptr;
    // Only fixed texts have a limit: a width of 51 keeps 50 characters, the last byte being the
    // NUL.
    return field != nullptr && field->kind == FIELD_TEXT ? field->width - 1 : 0;
}

int CStoreRecord::SetNamedField(const char* name, const void* value, int type)
{
    const Block* block = nullptr;
    const StoreField* field = FindByName(name, &block);
    // A field with change bit 0 is read-only to mappings and is left untouched.
    if (field == nullptr || field->changeBit == 0)
        return 0;
    void* place = block->data + field->offset;
    switch (field->kind) {
    case FIELD_INT:       ValueToInt(value, type, static_cast<int*>(place)); break;
    case FIELD_DOUBLE:    ValueToDouble(value, type, static_cast<double*>(place)); break;
    case FIELD_TEXT:      ValueToBuffer(value, type, static_cast<char*>(place), static_cast<int>(field->width)); break;
    case FIELD_HEAP_TEXT: ValueToString(value, type, static_cast<char**>(place)); break;
    }
    return field->changeBit;
}

// The base knows no mapping names, so every name reads as unknown; records with names override
// this and SetField.
const void* CStoreRecord::GetField(const char*, int*)
{
    return nullptr;
}

void CStoreRecord::SetField(const char*, const void*, int)
{
}

void CStoreRecord::WriteChangedFields(const StoreSendField* rows, int count, int changeBits, const StoreFormWriter& write) const
{
    for (int i = 0; i < count; ++i) {
        // A row is sent when its bit overlaps the mask at all: with the product's inventory bits,
        // a row carrying 0x10000 is sent when any of 0x30000, 0x50000 or 0x90000 is set.
        if ((changeBits & rows[i].changeBit) == 0)
            continue;
        int type = 0;
        // The value is looked up by reply attribute, so a row can send a field that mappings
        // cannot reach; a row whose attribute no table knows sends nothing.
        const void* value = GetAttributeValue(rows[i].attribute, &type);
        if (value != nullptr)
            write(rows[i].formName, value, type);
    }
}

const StoreField* CStoreRecord::FieldOfForm(const StoreSendField* rows, int count, const char* formName) const
{
    for (int i = 0; i < count; ++i) {
        // Form names compare with case; only the first row of a name is tried, and null comes back
        // when its attribute is unknown.
        if (std::strcmp(rows[i].formName, formName) == 0) {
            const Block* block = nullptr;
            return FindByAttribute(rows[i].attribute, &block);
        }
    }
    return nullptr;
}

void CStoreRecord::ForEachField(const std::function<void(const StoreField& field, const void* value, int type)>& visit) const
{
    // Fields without an attribute or a name are visited too, and an unset heap text comes as "".
    for (int b = 0; b < m_blockCount; ++b) {
        const Block& block = m_blocks[b];
        for (int i = 0; i < block.table.count; ++i) {
            int type = 0;
            const void* value = ValueAt(block.table.fields[i], block, &type);
            visit(block.table.fields[i], value, type);
        }
    }
}
