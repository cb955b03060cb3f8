// TClientDataSet: creation, emptying, the whole content as a value, and the file (guarantees: DBClient.h;
// the packet and the atomic write: DataPacket.cpp).
#include "vcl/db/DBClient.h"
#include "vcl/db/DBConsts.h"
#include "vcl/db/DataPacket.h"
#include "vcl/controls/Forms.h"
#include "vcl/classes/TypInfo.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>

#include <algorithm>
#include <unordered_map>

VCL_PUBLISHED(TClientDataSet, TDataSet) {
    c.Property("Provider", &TClientDataSet::SetProvider);
    c.Object("Params", &TClientDataSet::Params);
}

// ---- TDataPacket -----------------------------------------------------------------------------------------

TDataPacket::TDataPacket() = default;
TDataPacket::~TDataPacket() = default;
TDataPacket::TDataPacket(const TDataPacket&) = default;
TDataPacket& TDataPacket::operator=(const TDataPacket&) = default;
TDataPacket::TDataPacket(std::shared_ptr<const TPacketImpl> impl) : FImpl(std::move(impl)) {}

bool TDataPacket::IsEmpty() const { return !FImpl; }
int TDataPacket::FieldCount() const { return FImpl ? static_cast<int>(FImpl->Fields.size()) : 0; }
// This and the next two need a packet that is not empty. An index outside the field table, a
// negative one included, makes at raise std::out_of_range.
String TDataPacket::FieldName(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Name; }
TFieldType TDataPacket::FieldType(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Type; }
int TDataPacket::FieldSize(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Size; }
int TDataPacket::RecordCount() const { return FImpl ? static_cast<int>(FImpl->RowCount) : 0; }
size_t TDataPacket::ByteSize() const { return FImpl ? FImpl->PacketSize : 0; }

// ---- TClientDataSet --------------------------------------------------------------------------------------

namespace {

const char* KindText(TFieldType t) {
    switch (t) {
    case ftString: return SKindString;
    case ftInteger: return SKindInteger;
    case ftFloat: return SKindFloat;
    case ftDate: return SKindDate;
    case ftDateTime: return SKindDateTime;
    case ftBoolean: return SKindBoolean;
    default: return SKindUnknown;
    }
}

// Size is 0 for every kind but text, and bit 0 of the flags carries Required; InternalOpen reads
// the same bit back when it makes fields from a packet.
std::vector<TPacketField> PacketFields(const TDataSet& ds) {
    std::vector<TPacketField> fields;
    fields.reserve(static_cast<size_t>(ds.FieldCount()));
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        fields.push_back({f->FieldName(), f->DataType(), f->DataType() == ftString ? f->Size() : 0,
                          static_cast<uint8_t>(f->Required() ? 1 : 0)});
    }
    return fields;
}

}  // namespace

TClientDataSet::TClientDataSet(TComponent* AOwner) : TDataSet(AOwner), FParams(std::make_unique<TParams>()) {}
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet() {
    if (Active()) DatabaseError(Format(SDataSetAlreadyOpen, {DisplayName()}));
    if (FieldCount() == 0) DatabaseError(Format(SCreateDataSetNoFields, {DisplayName()}));
    // Dropped only after both checks, so a refused call leaves the log and the base as they were.
    ForgetLog();
    // Tells InternalOpen that opening without a packet is meant this time. It must be false again
    // on every way out, or a later plain Open would give an empty dataset instead of raising.
    FCreating = true;
    try {
        Open();
    } catch (...) {
        FCreating = false;
        throw;
    }
    FCreating = false;
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    if (IsEditMode(State())) Cancel();
    ClearRows();
    ForgetLog();
}

void TClientDataSet::InternalOpen() {
    // A waiting packet comes first, then CreateDataSet's empty opening; an Open with neither
    // behind it ends in the error below.
    if (FPending) {
        if (!FPendingRows) {
            // No persistent fields: the packet brings them.
            for (const TPacketField& f : FPending->Fields) {
                TField* field = CreateDynamicField(f.Name, f.Type, f.Size);
                field->SetRequired((f.Flags & 1) != 0);
            }
            FPendingRows = RowsFromPacket(*FPending, FPendingSource);
        }
        AdoptRows(std::move(FPendingRows));
        return;
    }
    if (FCreating) {
        TDataSet::InternalOpen();
        return;
    }
    DatabaseError(Format(SDataSetNoData, {DisplayName()}));
}

// Asks whether dynamic fields can stay for this packet, so text sizes must be equal. SameLayout is
// looser: a packet text of Size 20 fits a field of Size 30 there, but is another structure here.
bool TClientDataSet::SameStructure(const TPacketImpl& packet) const {
    if (static_cast<int>(packet.Fields.size()) != FieldCount()) return false;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        const TPacketField& p = packet.Fields[static_cast<size_t>(i)];
        if (!SameText(f->FieldName(), p.Name) || f->DataType() != p.Type) return false;
        if (p.Type == ftString && f->Size() != p.Size) return false;
    }
    return true;
}

bool TClientDataSet::SameLayout(const TPacketImpl& packet) const {
    if (static_cast<int>(packet.Fields.size()) != FieldCount()) return false;
    for (int k = 0; k < FieldCount(); ++k) {
        const TPacketField& p = packet.Fields[static_cast<size_t>(k)];
        const TField* f = Fields(k);
        // Only a wider text in the packet rules out sharing: Size 20 into a field of 30 is taken
        // as it is, while 30 into 20 goes through the rewriting in RowsFromPacket, which cuts it.
        if (f->DataType() != p.Type || !SameName(f->FieldName(), p.Name) || (p.Type == ftString && p.Size > f->Size()))
            return false;
    }
    return true;
}

namespace {

// The refusal of a packet whose fields do not fit the dataset.
EDataPacketError Unfit(bool fromFile, const String& fileName, const String& dataSet, const String& cause) {
    const String subject = fromFile ? Format(SPacketFileSubject, {fileName}) : String(SPacketDataSubject);
    const char* const serves = fromFile ? SPacketFileServes : SPacketDataServe;
    return EDataPacketError(Format(SPacketUnfit, {subject, serves, dataSet, cause}));
}

}  // namespace

void TClientDataSet::InternalClose() { FExtraFields.clear(); }

bool TClientDataSet::HasOwnFields() const { return FieldCount() > 0 && (!HasDynamicFields() || !FExtraFields.empty()); }

bool TClientDataSet::IsExtraField(const String& name) const {
    for (const TPacketField& f : FExtraFields)
        if (SameName(f.Name, name)) return true;
    return false;
}

std::vector<TPacketField> TClientDataSet::UnknownFields(const TPacketImpl& packet) const {
    std::vector<TPacketField> unknown;
    for (const TPacketField& p : packet.Fields) {
        const TField* f = FindField(p.Name);
        if (!f || IsExtraField(f->FieldName())) unknown.push_back(p);
    }
    return unknown;
}

void TClientDataSet::CheckOwnFieldKinds(const TPacketImpl& packet, const TPacketSource& source) const {
    // A packet with none of the own fields is no row of any version of this dataset's.
    bool shared = false;
    for (const TPacketField& p : packet.Fields) {
        const TField* f = FindField(p.Name);
        shared |= f && !IsExtraField(f->FieldName());
    }
    if (!shared)
        throw Unfit(source.FromFile, source.FileName, DisplayName(), Format(SPacketNoSharedField, {DisplayName()}));
    for (const TPacketField& p : packet.Fields) {
        const TField* f = FindField(p.Name);
        if (!f || IsExtraField(f->FieldName()) || f->DataType() == p.Type) continue;
        throw Unfit(source.FromFile, source.FileName, DisplayName(),
                    Format(SPacketFieldKindDiffers,
                           {p.Name, KindText(p.Type), source.FromFile ? SPacketFilePlace : SPacketDataPlace,
                            KindText(f->DataType()), DisplayName()}));
    }
}

void TClientDataSet::MakeExtraFields(const std::vector<TPacketField>& fields) {
    for (const TPacketField& p : fields) {
        TField* field = CreateDynamicField(p.Name, p.Type, p.Size);
        field->SetVisible(false);
    }
    FExtraFields = fields;
}

std::vector<TPacketField> TClientDataSet::PacketFieldsOf() const {
    std::vector<TPacketField> fields = PacketFields(*this);
    for (TPacketField& f : fields)
        for (const TPacketField& extra : FExtraFields)
            if (SameName(extra.Name, f.Name)) f.Flags = extra.Flags;
    return fields;
}

void TClientDataSet::WidenFor(const TPacketImpl& packet, const TPacketSource& source) {
    if (!HasOwnFields()) return;
    std::vector<TPacketField> extras = FExtraFields;
    for (const TPacketField& p : UnknownFields(packet))
        if (!IsExtraField(p.Name)) extras.push_back(p);
    if (extras.size() == FExtraFields.size()) return;
    CheckOwnFieldKinds(packet, source);
    // The log's records as values, to be laid out again with the new fields empty.
    const TRowLayout layout = Rows()->Layout();
    std::vector<std::vector<Variant>> logValues(FLog.size());
    for (size_t i = 0; i < FLog.size(); ++i) {
        if (FLog[i].Record.empty()) continue;
        for (int f = 0; f < layout.Count(); ++f) logValues[i].push_back(layout.Value(FLog[i].Record.data(), f));
    }
    const TDataPacket current = Data();
    Close();
    MakeExtraFields(extras);
    FPendingRows = RowsFromPacket(*current.FImpl, {});
    FPending = current.FImpl;
    try {
        Open();
    } catch (...) {
        FPending.reset();
        FPendingRows.reset();
        if (!HasDynamicFields()) FExtraFields.clear();
        throw;
    }
    FPending.reset();
    FPendingRows.reset();
    for (size_t i = 0; i < FLog.size(); ++i) {
        if (FLog[i].Record.empty()) continue;
        logValues[i].resize(static_cast<size_t>(FieldCount()));
        Rows()->Layout().Encode(logValues[i], FLog[i].Record);
    }
}

std::unique_ptr<TRowStore> TClientDataSet::RowsFromPacket(const TPacketImpl& packet,
                                                          const TPacketSource& source) const {
    const size_t n = static_cast<size_t>(FieldCount());
    const bool sameLayout = SameLayout(packet);
    std::vector<int> target(packet.Fields.size(), -1);  // packet field -> dataset field
    if (!sameLayout) {
        const char* const where = source.FromFile ? SPacketFilePlace : SPacketDataPlace;
        auto unfit = [&](const String& cause) { return Unfit(source.FromFile, source.FileName, DisplayName(), cause); };
        for (size_t k = 0; k < packet.Fields.size(); ++k) {
            const TPacketField& p = packet.Fields[k];
            const TField* f = FindField(p.Name);
            if (!f) throw unfit(Format(SPacketExtraField, {p.Name, DisplayName()}));
            if (f->DataType() != p.Type)
                throw unfit(Format(SPacketFieldKindDiffers,
                                   {p.Name, KindText(p.Type), where, KindText(f->DataType()), DisplayName()}));
            target[k] = f->Index();
        }
        // A field of this dataset that the packet lacks (a file of a version without it) loads empty.
    }
    std::unique_ptr<TRowStore> rows = MakeEmptyRows();
    if (sameLayout) {
        // The records are already this dataset's: take them as they are, sharing the bytes.
        rows->Adopt(packet.Rows);
        return rows;
    }
    // Another order of fields, fields the packet lacks, or texts that may be longer than this dataset
    // takes: each row is read into values and written again in this dataset's layout (texts cut to
    // Size, the lacking fields without value).
    rows->Reserve(static_cast<size_t>(packet.RowCount), packet.Rows.LiveBytes);
    std::vector<Variant> values(n);
    for (size_t i = 0; i < packet.RowCount; ++i) {
        const uint8_t* record = packet.Record(i);
        for (size_t k = 0; k < packet.Fields.size(); ++k)
            values[static_cast<size_t>(target[k])] = packet.Layout.Value(record, static_cast<int>(k));
        rows->AppendValues(values);
    }
    return rows;
}

void TClientDataSet::ApplyPacket(std::shared_ptr<const TPacketImpl> packet, const TPacketSource& source) {
    if (Active() && HasDynamicFields() && FExtraFields.empty() && !SameStructure(*packet))
        Close();  // fields of another structure
    // The usual packet has this dataset's fields as they are: nothing to match.
    if (HasOwnFields() && !SameLayout(*packet)) {
        // The hidden fields follow the packet's fields that the own fields lack (a refusal first, before
        // any event).
        std::vector<TPacketField> unknown = UnknownFields(*packet);
        auto same = [&] {
            if (unknown.size() != FExtraFields.size()) return false;
            for (size_t i = 0; i < unknown.size(); ++i) {
                const TPacketField &a = unknown[i], &b = FExtraFields[i];
                if (!SameName(a.Name, b.Name) || a.Type != b.Type || a.Size != b.Size || a.Flags != b.Flags)
                    return false;
            }
            return true;
        };
        CheckOwnFieldKinds(*packet, source);
        if (!same()) {
            if (Active()) Close();
            if (!unknown.empty()) MakeExtraFields(unknown);
        }
    }
    if (!Active()) {
        std::unique_ptr<TRowStore> rows;
        try {
            if (FieldCount() > 0) rows = RowsFromPacket(*packet, source);  // refused before any event
        } catch (...) {
            if (!FExtraFields.empty()) {
                DestroyDynamicFields();
                FExtraFields.clear();
            }
            throw;
        }
        FPending = std::move(packet);
        FPendingRows = std::move(rows);
        FPendingSource = source;
        try {
            Open();
        } catch (...) {
            FPending.reset();
            FPendingRows.reset();
            if (!HasDynamicFields()) FExtraFields.clear();  // a failed open lets them go
            throw;
        }
        FPending.reset();
        FPendingRows.reset();
        return;
    }
    if (SameLayout(*packet)) {
        // The usual load and copy: the records are taken as they are, shared, into the rows the
        // dataset has.
        if (IsEditMode(State())) Cancel();
        AdoptRecords(packet->Rows);
        return;
    }
    std::unique_ptr<TRowStore> rows = RowsFromPacket(*packet, source);
    if (IsEditMode(State())) Cancel();
    AdoptRows(std::move(rows));
}

TDataPacket TClientDataSet::Data() const {
    if (!Active()) return TDataPacket();
    return TDataPacket(SharePacket(PacketFieldsOf(), *Rows()));
}

void TClientDataSet::SetData(const TDataPacket& data) {
    ForgetLog();
    if (data.IsEmpty()) {
        Close();
        return;
    }
    // The empty source makes a refusal speak of the data instead of a file.
    ApplyPacket(data.FImpl, {});
}

void TClientDataSet::SetProvider(TCustomProvider* v) {
    if (FProvider == v) return;
    if (FProvider) FProvider->RemoveFreeNotification(this);
    FProvider = v;
    if (v) v->FreeNotification(this);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation == opRemove && component == FProvider) FProvider = nullptr;
}

bool TClientDataSet::StoreHolds(const String& fileName) {
    return UsesProvider() ? FProvider->HoldsRows(*this, fileName) : FileExists(fileName);
}

void TClientDataSet::SaveToFile(const String& fileName, TDataPacketFormat format) {
    if (!UsesProvider()) return SavePacketToFile(fileName, format);
    if (!Active()) throw EDatabaseError(Format(SSaveDataSetClosed, {fileName, DisplayName()}));
    FNotAdded.clear();
    FProvider->ApplyUpdates(*this, fileName);
}

void TClientDataSet::LoadFromFile(const String& fileName) {
    if (!UsesProvider()) return LoadPacketFromFile(fileName);
    FProvider->LoadRows(*this, fileName);
}

std::vector<TUpdateRecord> TClientDataSet::Delta() const {
    std::vector<TUpdateRecord> delta;
    delta.reserve(FLog.size());
    const TRowLayout* layout = Rows() ? &Rows()->Layout() : nullptr;
    for (const TChange& c : FLog) {
        TUpdateRecord u;
        u.Kind = c.Inserted ? ukInsert : c.NewKey.empty() ? ukDelete : ukModify;
        u.OldKey = c.OldKeyValues;
        if (!c.Record.empty() && layout)
            for (int f = 0; f < FieldCount(); ++f) u.Values.push_back(layout->Value(c.Record.data(), f));
        delta.push_back(std::move(u));
    }
    return delta;
}

std::vector<std::vector<Variant>> TClientDataSet::RowValues() const {
    std::vector<std::vector<Variant>> rows;
    if (!Active() || !Rows()) return rows;
    const TRowStore& store = *Rows();
    rows.reserve(store.Count());
    for (size_t i = 0; i < store.Count(); ++i) {
        std::vector<Variant> row(static_cast<size_t>(FieldCount()));
        for (int f = 0; f < FieldCount(); ++f) row[static_cast<size_t>(f)] = store.Layout().Value(store.Row(i), f);
        rows.push_back(std::move(row));
    }
    return rows;
}

void TClientDataSet::ProvideRows(const std::vector<std::vector<Variant>>& rows) {
    if (!Active()) {
        CreateDataSet();
    } else {
        if (IsEditMode(State())) Cancel();
        ClearRows();
    }
    DisableControls();
    try {
        for (const std::vector<Variant>& row : rows) AppendRecordValues(row);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    First();
    FLog.clear();
    FBase.reset();
}

void TClientDataSet::SavePacketToFile(const String& fileName, TDataPacketFormat format) {
    if (format != dfBinary) throw EDatabaseError(Format(SSaveOnlyBinary, {fileName}));
    if (!Active()) throw EDatabaseError(Format(SSaveDataSetClosed, {fileName, DisplayName()}));
    const String path = AbsolutePath(fileName);
    // A file kept aside is reported once the lock is given up: a message waiting for the user never
    // holds the other writers back. Without a handler, the application's default tells the user.
    String aside;
    auto tell = [&] {
        if (aside.empty()) return;
        if (OnKeptAside) {
            OnKeptAside(this, fileName, aside);
            return;
        }
        InitApplication();
        Application->HandleNotice(KeptAsideText(fileName, aside));
    };
    try {
        TFileLock lock(fileName);
        FNotAdded.clear();
        if (!FKeyFields.empty()) {
            // A stat that fails is no missing file: the save stops rather than write over what it
            // could not see.
            const std::optional<TFileIdentity> now = SaveFile::CheckedIdentity(fileName);
            // The very file that a load refused is kept aside below, not read again.
            const bool refused = FRefused && FRefused->Path == path && now && FRefused->Identity == *now;
            const bool changed = now && (!FBase || FBase->Path != path || FBase->Identity != now);
            if (changed && !refused && MergeFromFile(fileName)) FBase = TBaseFile{path, now};
        }
        std::unique_ptr<TPacketFile> packet = PreparePacketFile(PacketFieldsOf(), *Rows());
        aside = KeepRefusedFileAside(fileName);
        // Written but unconfirmed, the new file is there all the same: the log and the base follow it,
        // so that no later save redoes or undoes what is in it; the caller is then told.
        std::exception_ptr unconfirmed;
        try {
            WritePacketFile(fileName, *packet);
        } catch (const EFileUnconfirmed&) {
            unconfirmed = std::current_exception();
        }
        FLog.clear();
        FBase = TBaseFile{path, SaveFile::FileIdentity(fileName)};
        if (unconfirmed) std::rethrow_exception(unconfirmed);
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

String TClientDataSet::KeptAsideText(const String& fileName, const String& asideName) {
    return Format(SUnreadableFileKeptAside, {fileName, asideName});
}

void TClientDataSet::LoadPacketFromFile(const String& fileName) {
    // No lock: a writer may replace the file at the path while it is read, so a refused file is
    // remembered by the identity of the file that was read, not by what the path holds afterwards.
    // Only bytes read whole and refused make a refused file: a call that failed (EFileError) says
    // nothing of the file, which stays as it is for the next load or save to read.
    std::optional<TFileIdentity> identity;
    try {
        LoadPacketFile(fileName, identity);
    } catch (const EDataPacketError&) {
        RememberRefusedFile(fileName, identity);
        throw;
    }
    const String path = AbsolutePath(fileName);
    if (FRefused && FRefused->Path == path) FRefused.reset();  // readable again
    FLog.clear();
    FBase = TBaseFile{path, *identity};
}

// ---- other writers: the change log and the merge (guarantee 6) ---------------------------------------------

void TClientDataSet::ForgetLog() {
    FLog.clear();
    // Without a base, the next save of a dataset with key fields takes any file it finds at the
    // path as changed and merges with it.
    FBase.reset();
}

std::vector<int> TClientDataSet::KeyIndexes() const {
    std::vector<int> keys;
    size_t from = 0;
    // The bound includes the end of the text so that the last name is taken too. "ID; NAME" gives
    // ID, then NAME without its space; empty parts, as after a closing ';', are skipped. The
    // indexes follow the order of KeyFields.
    while (from <= FKeyFields.size()) {
        size_t to = FKeyFields.find(';', from);
        if (to == String::npos) to = FKeyFields.size();
        String name = FKeyFields.substr(from, to - from);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) keys.push_back(FieldByName(name)->Index());
        from = to + 1;
    }
    return keys;
}

String TClientDataSet::KeyOf(const uint8_t* record, const std::vector<int>& keys) const {
    String key;
    KeyInto(record, keys, key);
    return key;
}

void TClientDataSet::KeyInto(const uint8_t* record, const std::vector<int>& keys, String& key) const {
    // The rows that RowsFromPacket makes have this layout too, so keys of file rows and keys in
    // the log can be compared byte for byte.
    const TRowLayout& layout = Rows()->Layout();
    key.clear();
    for (int k : keys) {
        if (!layout.HasValue(record, k)) {
            // Each key field adds at least this one byte, so the key of a real row is not empty
            // and an empty OldKey or NewKey can stand for an insert or a delete. A null differs
            // from an empty text, which gives the mark 1 and a length of 0.
            key += '\0';
            continue;
        }
        key += '\1';
        const TColumn& c = layout.Column(k);
        if (c.Kind == TColumnKind::Text) {
            const std::string_view text = layout.Text(record, k);
            const uint32_t n = static_cast<uint32_t>(text.size());
            // The length keeps neighbouring texts apart: "A" with "BC" and "AB" with "C" would
            // otherwise give the same key.
            key.append(reinterpret_cast<const char*>(&n), 4).append(text);
        } else {
            key.append(reinterpret_cast<const char*>(record) + c.Slot, c.Kind == TColumnKind::Bool ? 1 : 8);
        }
    }
}

void TClientDataSet::RowChanging(const uint8_t* oldRecord, const uint8_t* newRecord) {
    if (FKeyFields.empty()) return;
    const std::vector<int> keys = KeyIndexes();
    TChange change;
    change.Inserted = oldRecord == nullptr;
    if (oldRecord) {
        change.OldKey = KeyOf(oldRecord, keys);
        for (int k : keys) change.OldKeyValues.push_back(Rows()->Layout().Value(oldRecord, k));
    }
    if (newRecord) {
        change.NewKey = KeyOf(newRecord, keys);
        change.Record.assign(newRecord, newRecord + TRowLayout::Length(newRecord));
    }
    FLog.push_back(std::move(change));
}

bool TClientDataSet::MergeFromFile(const String& fileName) {
    std::unique_ptr<TRowStore> rows;
    std::optional<TFileIdentity> identity;
    try {
        std::shared_ptr<TPacketImpl> packet = ReadPacketFile(fileName, &identity);
        WidenFor(*packet, {true, fileName});
        rows = RowsFromPacket(*packet, {true, fileName});
    } catch (const EDataPacketError&) {
        RememberRefusedFile(fileName, identity);
        return false;
    } catch (const EFileError&) {
        // Gone meanwhile: nothing to keep, the rows are written. Any other failed call leaves the other
        // writer's file unread, not refused: the save fails, and the log waits for the next one.
        if (SaveFile::NothingThere(fileName)) return false;
        throw;
    }
    const std::vector<int> keys = KeyIndexes();

    // Where each key that the log touches stands: the file's row of it, whether a row of it will be
    // there, and the record of this dataset that it will be (none: the file's own).
    struct TSlot {
        long FileRow = -1;
        bool Present = false;
        const std::vector<uint8_t>* Record = nullptr;
        long AddOrder = -1;
    };
    std::unordered_map<String, TSlot> slots;
    for (const TChange& c : FLog) {
        if (!c.OldKey.empty()) slots.try_emplace(c.OldKey);
        if (!c.NewKey.empty()) slots.try_emplace(c.NewKey);
    }
    if (!slots.empty()) {
        String key;
        for (size_t i = 0; i < rows->Count(); ++i) {
            KeyInto(rows->Row(i), keys, key);
            auto it = slots.find(key);
            if (it != slots.end() && it->second.FileRow < 0) {
                it->second.FileRow = static_cast<long>(i);
                it->second.Present = true;
            }
        }
    }
    const TRowLayout& layout = Rows()->Layout();
    std::vector<std::vector<Variant>> notAdded;
    long added = 0;
    auto put = [&](TSlot& slot, const TChange& c) {
        slot.Present = true;
        slot.Record = &c.Record;
        if (slot.FileRow < 0 && slot.AddOrder < 0) slot.AddOrder = added++;
    };
    for (const TChange& c : FLog) {
        if (c.NewKey.empty()) {  // a delete
            TSlot& slot = slots[c.OldKey];
            slot.Present = false;
            slot.Record = nullptr;
            continue;
        }
        TSlot& slot = slots[c.NewKey];
        const bool moved = !c.Inserted && c.OldKey != c.NewKey;
        if (moved) {
            TSlot& old = slots[c.OldKey];
            old.Present = false;
            old.Record = nullptr;
        }
        if ((c.Inserted || moved) && slot.Present && !slot.Record) {
            std::vector<Variant> values;
            for (int k : keys) values.push_back(layout.Value(c.Record.data(), k));
            notAdded.push_back(std::move(values));  // the file's row of that key stays
            continue;
        }
        put(slot, c);
    }

    std::vector<size_t> erase;
    std::vector<const std::vector<uint8_t>*> appended(static_cast<size_t>(added), nullptr);
    for (auto& [key, slot] : slots) {
        if (slot.FileRow >= 0) {
            if (!slot.Present)
                erase.push_back(static_cast<size_t>(slot.FileRow));
            else if (slot.Record)
                rows->Replace(static_cast<size_t>(slot.FileRow), slot.Record->data());
        } else if (slot.Present && slot.Record) {
            appended[static_cast<size_t>(slot.AddOrder)] = slot.Record;
        }
    }
    std::sort(erase.rbegin(), erase.rend());
    for (size_t i : erase) rows->Erase(i);
    for (const std::vector<uint8_t>* record : appended)
        if (record) rows->Append(record->data());
    if (IsEditMode(State())) Cancel();
    AdoptRows(std::move(rows));
    FNotAdded = std::move(notAdded);
    return true;
}

// ---- a refused file kept aside (guarantee 5) ---------------------------------------------------------------

String TClientDataSet::AbsolutePath(const String& fileName) {
    // The usual name is absolute already and has nothing to normalise: no "." or ".." part, no "//".
    if (!fileName.empty() && fileName[0] == '/' && fileName.find("//") == String::npos &&
        fileName.find("/.") == String::npos && fileName.back() != '/')
        return fileName;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return (error ? std::filesystem::path(fileName) : path).lexically_normal().string();
}

void TClientDataSet::RememberRefusedFile(const String& fileName, const std::optional<TFileIdentity>& read) {
    const std::optional<TFileIdentity> identity = read ? read : SaveFile::FileIdentity(fileName);
    if (!identity) return;  // nothing there to lose
    FRefused = TRefusedFile{AbsolutePath(fileName), *identity};
}

String TClientDataSet::KeepRefusedFileAside(const String& fileName) {
    if (!FRefused || FRefused->Path != AbsolutePath(fileName)) return {};
    const std::optional<TFileIdentity> now = SaveFile::FileIdentity(fileName);
    if (!now || *now != FRefused->Identity) {
        FRefused.reset();  // not the file that was refused any more
        return {};
    }
    const String aside = SaveFile::KeepAside(fileName);
    // Forgotten only once the rename has succeeded. If KeepAside raises, the refusal is still
    // remembered and SaveToFile stops before writing over the file.
    FRefused.reset();
    return aside;
}

void TClientDataSet::LoadPacketFile(const String& fileName, std::optional<TFileIdentity>& identity) {
    // The identity comes from the descriptor that was read: no second stat, and no writer's rename in
    // between can make it another file's.
    std::shared_ptr<TPacketImpl> packet = ReadPacketFile(fileName, &identity);
    ApplyPacket(std::move(packet), {true, fileName});
}
