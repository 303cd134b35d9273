// KyrelEngine.WWW and KyrelEngine.WWWForm: web requests as scripts see them, the parsing of
// their response headers, the choice of text encoding and the form's fields and boundary.
#include <string>
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
const char* const kStatusHeaderKey = "STATUS";

namespace
{
const std::u16string_view kStatusLinePrefix = u"HTTP/";
const std::u16string_view kHeaderNameSeparator = u": ";
// Spelled in capitals because the header parser upper-cases each key before storing it; any other
// spelling would find nothing.
const char16_t* const kContentTypeKey = u"CONTENT-TYPE";
const std::u16string_view kCharsetWord = u"charset";

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }
// Returns a copy of its own, so the result outlives the viewed text. Input that is all blanks ends
// with begin equal to end and gives an empty string.
std::u16string TrimText(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t' || text[begin] == u'\r' || text[begin] == u'\n'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\r' || text[end - 1] == u'\n'))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}
size_t FindIgnoringCase(std::u16string_view text, std::u16string_view word)
{
    // Adding the word's length on the left, rather than subtracting it on the right, keeps the
    // unsigned sizes from wrapping when the word is longer than the text; the loop then does not
    // run and the result is npos.
    for (size_t at = 0; at + word.size() <= text.size(); ++at)
    {
        size_t i = 0;
        while (i < word.size() && LowerAscii(text[at + i]) == LowerAscii(word[i]))
            ++i;
        if (i == word.size())
            return at;
    }
    return std::u16string_view::npos;
}


void RequireDone(WWW* self, const char* message)
{
    if (!WWW_get_isDone(self))
        RaiseKyrelExceptionFromManaged(message);
}

// The core library's encoding of the name; an unknown name raises ArgumentException.
TalvexEncoding* EncodingByName(const std::u16string& name)
{
    return TalvexEncoding_GetEncoding(TalvexStringFromUtf16(name));
}
} // namespace

// The shorter forms pass null for whatever they leave out and end in the three-argument one, which
// allocates the object.
WWW* WWW_New(TalvexString* url) { return WWW_New(url, nullptr, nullptr); }
WWW* WWW_New(TalvexString* url, TalvexArrayOf<uint8_t>* postData) { return WWW_New(url, postData, nullptr); }
WWW* WWW_New(TalvexString* url, TalvexArrayOf<uint8_t>* postData, TalvexArrayOf<TalvexString*>* headers)
{
    WWW* www = TalvexNew<WWW>(TalvexClassOf<WWW>());
    TalvexICall::KyrelEngine_WWW::InitWWW(www, url, postData, headers);
    return www;
}
void WWW_Dispose(WWW* self) { TalvexICall::KyrelEngine_WWW::DestroyWWW(self, true); }
bool WWW_get_isDone(WWW* self) { return TalvexICall::KyrelEngine_WWW::get_isDone(self); }
TalvexArrayOf<uint8_t>* WWW_get_bytes(WWW* self) { return TalvexArrayCast<uint8_t>(TalvexICall::KyrelEngine_WWW::get_bytes(self)); }
TalvexString* WWW_get_error(WWW* self) { return TalvexICall::KyrelEngine_WWW::get_error(self); }

// Turns the raw header block into a dictionary. A first line "HTTP/1.1 200 OK" and a second
// "Content-Type: text/html" give STATUS with the whole first line and CONTENT-TYPE with
// "text/html". Null raises; an empty string gives an empty dictionary.
TalvexDictionary<TalvexString*, TalvexString*>* WWW_ParseHTTPHeaderString(TalvexString* text)
{
    if (text == nullptr)
        TalvexRaise<TalvexArgumentException>("headerString parameter cannot be null");
    TalvexDictionary<TalvexString*, TalvexString*>* headers = TalvexDictionary_New<TalvexString*, TalvexString*>();
    const std::u16string_view whole = TalvexStringView(text);
    bool first = true;
    // No step in the loop head: begin moves to one past the line feed inside the body. A last line
    // without one ends at the text's size, which puts begin beyond it and stops the loop.
    for (size_t begin = 0; begin < whole.size();)
    {
        size_t end = whole.find(u'\n', begin);
        if (end == std::u16string_view::npos)
            end = whole.size();
        std::u16string_view line = whole.substr(begin, end - begin);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        begin = end + 1;
        // A status line counts only as the very first line; a later one goes through the header
        // branch. On a line shorter than the prefix substr yields what there is, so the comparison
        // just fails.
        if (first && line.substr(0, kStatusLinePrefix.size()) == kStatusLinePrefix)
        {
            TalvexDictionary_set_Item(headers, TalvexStringNew(kStatusHeaderKey), TalvexStringFromUtf16(line));
            first = false;
            continue;
        }
        first = false;
        const size_t separator = line.find(kHeaderNameSeparator);
        // Lines without the separator, the blank one at the end of a header block among them, are
        // dropped.
        if (separator == std::u16string_view::npos)
            continue;
        std::u16string key(line.substr(0, separator));
        for (char16_t& c : key)
            c = UpperAscii(c);
        // Cut at the first separator, so a value may contain further ones. Capital keys make
        // lookups independent of the server's spelling, and storing through set_Item lets the last
        // of several equal headers win.
        TalvexDictionary_set_Item(headers, TalvexStringFromUtf16(key), TalvexStringFromUtf16(line.substr(separator + kHeaderNameSeparator.size())));
    }
    return headers;
}

TalvexDictionary<TalvexString*, TalvexString*>* WWW_get_responseHeaders(WWW* self)
{
    RequireDone(self, "WWW is not finished downloading yet");
    return WWW_ParseHTTPHeaderString(TalvexICall::KyrelEngine_WWW::get_responseHeadersString(self));
}

// The charset of the content type; UTF-8 when there is none, or (after one log line) when it
// names an encoding the core library does not have.
TalvexEncoding* WWW_GetTextEncoder(WWW* self)
{
    TalvexString* contentType = nullptr;
    if (TalvexDictionary_TryGetValue(WWW_get_responseHeaders(self), TalvexStringFromUtf16(kContentTypeKey), contentType) && contentType != nullptr)
    {
        const std::u16string_view text = TalvexStringView(contentType);
        const size_t charset = FindIgnoringCase(text, kCharsetWord);
        if (charset != std::u16string_view::npos)
        {
            // Searching from the charset position skips an equals sign in an earlier parameter, as
            // in "text/html; a=b; charset=utf-8".
            const size_t equals = text.find(u'=', charset);
            if (equals != std::u16string_view::npos)
            {
                // Cut at a following parameter before the quotes are stripped, so a quoted
                // name followed by another parameter keeps no quote.
                std::u16string_view value = text.substr(equals + 1);
                value = value.substr(0, value.find(u';'));
                std::u16string name = TrimText(value);
                while (!name.empty() && (name.front() == u'\'' || name.front() == u'"'))
                    name.erase(0, 1);
                while (!name.empty() && (name.back() == u'\'' || name.back() == u'"'))
                    name.pop_back();
                // Blanks that stood inside the quotes are exposed only now: a quoted "utf-8 "
                // loses its quotes, then its trailing blank, and becomes utf-8.
                name = TrimText(name);
                try
                {
                    return EncodingByName(name);
                }
                catch (const TalvexExceptionWrapper& error)
                {
                    // Only an ArgumentException, the sign of an unknown name, leads to the UTF-8
                    // fallback; any other exception goes on to the caller unchanged.
                    if (!TalvexObjectIsInstance(error.GetException(), TalvexClassOf<TalvexArgumentException>()))
                        throw;
                    Debug_Log(TalvexStringNew(("Unsupported encoding: '" + TalvexStringToUtf8(TalvexStringFromUtf16(name)) + "'").c_str()));
                }
            }
        }
    }
    return TalvexEncoding_get_UTF8();
}

TalvexString* WWW_get_text(WWW* self)
{
    RequireDone(self, "WWW is not ready downloading yet");
    return TalvexEncoding_GetString(WWW_GetTextEncoder(self), WWW_get_bytes(self));
}

TalvexObject* WWW_get_texture(WWW* self) { return WWW_GetTexture(self, false); }
TalvexObject* WWW_GetTexture(WWW* self, bool markNonReadable) { return TalvexICall::KyrelEngine_WWW::GetTexture(self, markNonReadable); }
void WWW_LoadImageIntoTexture(WWW* self, TalvexObject* texture) { TalvexICall::KyrelEngine_WWW::LoadImageIntoTexture(self, texture); }

// ---- WWWForm ----------------------------------------------------------------------------------
namespace
{
const size_t kBoundaryLength = 40;
} // namespace

WWWForm* WWWForm_New()
{
    WWWForm* form = TalvexNew<WWWForm>(TalvexClassOf<WWWForm>());
    // The four lists run in parallel: one index describes one field across all of them, so
    // whatever adds a field has to append once to each.
    form->formData = TalvexList_New<TalvexArrayOf<uint8_t>*>();
    form->fieldNames = TalvexList_New<TalvexString*>();
    form->fileNames = TalvexList_New<TalvexString*>();
    form->types = TalvexList_New<TalvexString*>();
    form->boundary = TalvexArrayNewOf<uint8_t>(kBoundaryLength);
    // 62 equally likely values: "0"-"9", then "A"-"Z", then "a"-"z".
    for (size_t i = 0; i < kBoundaryLength; ++i)
    {
        // Integers from 48 to 109. 48 to 57 stay digits; 58 to 83 gain 7 and become 65 to 90; 84
        // to 109 gain 7, reach 91 to 116, pass the second test and gain 6 more for 97 to 122. The
        // second test thus depends on the first shift having been made.
        int32_t value = Random_Range(48, 110);
        if (value >= 58)
            value += 7;
        if (value >= 91)
            value += 6;
        TalvexArrayAt(form->boundary, i) = uint8_t(value);
    }
    return form;
}
void WWWForm_AddField(WWWForm* self, TalvexString* fieldName, TalvexString* value)
{
    WWWForm_AddField(self, fieldName, value, TalvexEncoding_get_UTF8());
}
void WWWForm_AddField(WWWForm* self, TalvexString* fieldName, TalvexString* value, TalvexEncoding* encoding)
{
    TalvexRef<WWWForm> form = TalvexRef<WWWForm>(self);
    TalvexList_Add(form->fieldNames, fieldName);
    // A text field has no file name; the null keeps this list as long as the others.
    TalvexList_Add(form->fileNames, static_cast<TalvexString*>(nullptr));
    TalvexList_Add(form->formData, TalvexEncoding_GetBytes(encoding, value));
    TalvexList_Add(form->types, TalvexString_Concat(TalvexStringNew("text/plain; charset=\""), TalvexEncoding_get_WebName(encoding),
                                                    TalvexStringNew("\"")));
}

namespace
{
void WWW_Ctor(WWW* self, TalvexString* url) { TalvexICall::KyrelEngine_WWW::InitWWW(self, url, nullptr, nullptr); }
void WWW_Finalize(WWW* self)
{
    // A null native pointer leaves nothing to destroy. False marks the call as coming from the
    // finalizer, where Dispose passes true.
    if (self->m_Ptr != nullptr)
        TalvexICall::KyrelEngine_WWW::DestroyWWW(self, false);
}
TalvexString* WWW_Text(WWW* self) { return WWW_get_text(self); }
void WWWForm_Ctor(WWWForm* self)
{
    // Shares the setup with WWWForm_New by building a second form and taking over its lists and
    // boundary. A field added there has to be copied here too, or forms made through this
    // constructor would lack it.
    WWWForm* made = WWWForm_New();
    self->formData = made->formData;
    self->fieldNames = made->fieldNames;
    self->fileNames = made->fileNames;
    self->types = made->types;
    self->boundary = made->boundary;
}
void WWWForm_AddTextField(WWWForm* self, TalvexString* fieldName, TalvexString* value) { WWWForm_AddField(self, fieldName, value); }
} // namespace

TALVEX_CLASS(WWW, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "WWW", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_CONSTRUCTOR(WWW_Ctor);
    TALVEX_VIRTUAL_METHOD("Finalize", WWW_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("Dispose", WWW_Dispose, kTalvexMethodPublic);
    TALVEX_METHOD("get_isDone", WWW_get_isDone, kTalvexMethodPublic);
    TALVEX_METHOD("get_text", WWW_Text, kTalvexMethodPublic);
    TALVEX_METHOD("get_texture", WWW_get_texture, kTalvexMethodPublic);
    TALVEX_METHOD("LoadImageIntoTexture", WWW_LoadImageIntoTexture, kTalvexMethodPublic);
}
TALVEX_CLASS(WWWForm, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "WWWForm", kSealedClass)
{
    TALVEX_FIELD(formData, kHiddenField);
    TALVEX_FIELD(fieldNames, kHiddenField);
    TALVEX_FIELD(fileNames, kHiddenField);
    TALVEX_FIELD(types, kHiddenField);
    TALVEX_FIELD(boundary, kHiddenField);
    TALVEX_CONSTRUCTOR(WWWForm_Ctor);
    // Of the two overloads this registers the one without an encoding, so fields added through it
    // are encoded as UTF-8.
    TALVEX_METHOD("AddField", WWWForm_AddTextField, kTalvexMethodPublic);
}
} // namespace KyrelEngine
