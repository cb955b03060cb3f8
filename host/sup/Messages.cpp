/*
 * Serves messages from a map built out of the "key|text" lines, so lookups do not scan the list.
 */
#include "host/sup/Messages.h"

#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

#include <cassert>

VCL_PUBLISHED(TMessages, TComponent) { c.Object("Messages", &TMessages::Messages); }

TMessages::TMessages(TComponent* AOwner) : TComponent(AOwner), FMessages(std::make_unique<TStrings>()) {
    // Any edit of the lines rebuilds the whole index, which also drops the keys of deleted lines.
    FMessages->OnChange = [this](TObject*) { Rebuild(); };
}

TMessages::~TMessages() = default;

void TMessages::Rebuild() {
    FIndex.clear();
    for (const String& line : FMessages->Lines()) {
        const auto bar = line.find('|');
        // A line such as "key|" is kept: HasMsg finds it and its text is empty.
        if (bar == String::npos) continue;
        FIndex.emplace(line.substr(0, bar), line.substr(bar + 1));  // emplace keeps the first line of a key
    }
}

bool TMessages::HasMsg(const String& key) const { return FIndex.count(key) != 0; }

String TMessages::Msg(const String& key) const {
    const auto it = FIndex.find(key);
    if (it == FIndex.end()) {
        assert(!"TMessages::Msg: key not in the message table");
        throw Exception(Format(SMessageNotFound, {key}));
    }
    return it->second;
}
