// TClientDataSet: creation, emptying, the whole content as a value, and the file (guarantees: DBClient.h;
// the packet and the atomic write: DataPacket.cpp).
#include "DBClient.h"
#include "DataPacket.h"
#include "Dialogs.h"
#include "TypInfo.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

VCL_PUBLISHED(TClientDataSet, TDataSet) {}

// ---- TDataPacket -----------------------------------------------------------------------------------------

TDataPacket::TDataPacket() = default;
TDataPacket::~TDataPacket() = default;
TDataPacket::TDataPacket(const TDataPacket&) = default;
TDataPacket& TDataPacket::operator=(const TDataPacket&) = default;
TDataPacket::TDataPacket(std::shared_ptr<const TPacketImpl> impl) : FImpl(std::move(impl)) {}

bool TDataPacket::IsEmpty() const { return !FImpl; }
int TDataPacket::FieldCount() const { return FImpl ? static_cast<int>(FImpl->Fields.size()) : 0; }
String TDataPacket::FieldName(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Name; }
TFieldType TDataPacket::FieldType(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Type; }
int TDataPacket::FieldSize(int index) const { return FImpl->Fields.at(static_cast<size_t>(index)).Size; }
int TDataPacket::RecordCount() const { return FImpl ? static_cast<int>(FImpl->RowCount) : 0; }
size_t TDataPacket::ByteSize() const { return FImpl ? FImpl->PacketSize : 0; }

// ---- TClientDataSet --------------------------------------------------------------------------------------

namespace {

const char* KindText(TFieldType t) {
    switch (t) {
        case ftString: return "texto";
        case ftInteger: return "inteiro";
        case ftFloat: return "número";
        case ftDate: return "data";
        case ftDateTime: return "data e hora";
        case ftBoolean: return "lógico";
        default: return "desconhecido";
    }
}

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

TClientDataSet::TClientDataSet(TComponent* AOwner) : TDataSet(AOwner) {}
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet() {
    if (Active()) DatabaseError("O conjunto de dados '" + DisplayName() + "' já está aberto");
    if (FieldCount() == 0)
        DatabaseError("O conjunto de dados '" + DisplayName() + "' não tem campos definidos: não é possível criá-lo");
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
    if (State() == dsEdit || State() == dsInsert) Cancel();
    ClearRows();
}

void TClientDataSet::InternalOpen() {
    if (FPending) {
        if (!FPendingRows) {
            // No persistent fields: the packet brings them.
            for (const TPacketField& f : FPending->Fields) {
                TField* field = CreateDynamicField(f.Name, f.Type, f.Size);
                field->SetRequired((f.Flags & 1) != 0);
            }
            FPendingRows = RowsFromPacket(*FPending, FPendingSource, std::move(FPendingOffsets));
        }
        AdoptRows(std::move(FPendingRows));
        return;
    }
    if (FCreating) {
        TDataSet::InternalOpen();
        return;
    }
    DatabaseError("O conjunto de dados '" + DisplayName() + "' não tem dados: use CreateDataSet, LoadFromFile ou SetData");
}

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
        if (f->DataType() != p.Type || !SameName(f->FieldName(), p.Name) || (p.Type == ftString && p.Size > f->Size()))
            return false;
    }
    return true;
}

std::unique_ptr<TRowStore> TClientDataSet::RowsFromPacket(const TPacketImpl& packet, const TPacketSource& source,
                                                          std::vector<uint64_t> offsets) const {
    const size_t n = static_cast<size_t>(FieldCount());
    const bool sameLayout = SameLayout(packet);
    std::vector<int> target(packet.Fields.size(), -1);  // packet field -> dataset field
    if (!sameLayout) {
        auto unfit = [&] { return source.Subject + " não " + source.Serves + " para '" + DisplayName() + "': "; };
        for (size_t k = 0; k < packet.Fields.size(); ++k) {
            const TPacketField& p = packet.Fields[k];
            const TField* f = FindField(p.Name);
            if (!f) throw EDataPacketError(unfit() + "tem o campo '" + p.Name + "', que '" + DisplayName() + "' não tem");
            if (f->DataType() != p.Type)
                throw EDataPacketError(unfit() + "o campo '" + p.Name + "' é " + KindText(p.Type) + " " + source.Where +
                                       " e " + KindText(f->DataType()) + " em '" + DisplayName() + "'");
            target[k] = f->Index();
        }
        for (size_t i = 0; i < n; ++i) {
            const String& name = Fields(static_cast<int>(i))->FieldName();
            bool present = false;
            for (const TPacketField& p : packet.Fields) present |= SameName(p.Name, name);
            if (!present) throw EDataPacketError(unfit() + "falta " + source.Where + " o campo '" + name + "'");
        }
    }
    std::unique_ptr<TRowStore> rows = MakeEmptyRows();
    if (sameLayout) {
        // The records are already this dataset's: take them as they are, sharing the bytes.
        rows->Adopt(packet.Bytes, std::move(offsets), packet.RowsSize);
        return rows;
    }
    // Another order of fields, or texts that may be longer than this dataset takes: each row is read
    // into values and written again in this dataset's layout (texts cut to Size).
    rows->Reserve(offsets.size(), packet.RowsSize);
    std::vector<Variant> values(n);
    for (uint64_t offset : offsets) {
        const uint8_t* record = packet.Bytes->Data() + offset;
        for (size_t k = 0; k < packet.Fields.size(); ++k)
            values[static_cast<size_t>(target[k])] = packet.Layout.Value(record, static_cast<int>(k));
        rows->AppendValues(values);
    }
    return rows;
}

void TClientDataSet::ApplyPacket(std::shared_ptr<const TPacketImpl> packet, const TPacketSource& source,
                                 std::vector<uint64_t> offsets) {
    if (Active() && HasDynamicFields() && !SameStructure(*packet)) Close();  // fields of another structure
    if (!Active()) {
        std::unique_ptr<TRowStore> rows;
        if (FieldCount() > 0) rows = RowsFromPacket(*packet, source, std::move(offsets));  // refused before any event
        FPending = std::move(packet);
        FPendingRows = std::move(rows);
        FPendingSource = source;
        FPendingOffsets = std::move(offsets);
        try {
            Open();
        } catch (...) {
            FPending.reset();
            FPendingRows.reset();
            FPendingOffsets.clear();
            throw;
        }
        FPending.reset();
        FPendingRows.reset();
        FPendingOffsets.clear();
        return;
    }
    if (SameLayout(*packet)) {
        // The usual load and copy: the records are taken as they are, into the rows the dataset has.
        if (State() == dsEdit || State() == dsInsert) Cancel();
        AdoptRecords(packet->Bytes, std::move(offsets), packet->RowsSize);
        return;
    }
    std::unique_ptr<TRowStore> rows = RowsFromPacket(*packet, source, std::move(offsets));
    if (State() == dsEdit || State() == dsInsert) Cancel();
    AdoptRows(std::move(rows));
}

TDataPacket TClientDataSet::Data() const {
    if (!Active()) return TDataPacket();
    return TDataPacket(BuildPacket(PacketFields(*this), *Rows(), false));
}

void TClientDataSet::SetData(const TDataPacket& data) {
    if (data.IsEmpty()) {
        Close();
        return;
    }
    // A packet that nobody else holds (the usual cdsAux.SetData(cds.Data())) gives its offsets away.
    std::vector<uint64_t> offsets;
    if (data.FImpl.use_count() == 1 && data.FImpl->Offsets.size() == data.FImpl->RowCount)
        offsets = std::move(data.FImpl->Offsets);
    else
        offsets = PacketOffsets(*data.FImpl);
    ApplyPacket(data.FImpl, {"Os dados", "servem", "nos dados"}, std::move(offsets));
}

void TClientDataSet::SaveToFile(const String& fileName, TDataPacketFormat format) {
    if (format != dfBinary)
        throw EDatabaseError("Não foi possível gravar '" + fileName + "': só o formato binário (dfBinary) é suportado");
    if (!Active())
        throw EDatabaseError("Não foi possível gravar '" + fileName + "': o conjunto de dados '" + DisplayName() +
                             "' está fechado");
    std::unique_ptr<TPacketFile> packet = PreparePacketFile(PacketFields(*this), *Rows());
    KeepRefusedFileAside(fileName);
    WritePacketFile(fileName, *packet);
}

void TClientDataSet::LoadFromFile(const String& fileName) {
    try {
        LoadPacketFile(fileName);
    } catch (const EDataPacketError&) {
        RememberRefusedFile(fileName);
        throw;
    } catch (const EFileError&) {
        RememberRefusedFile(fileName);
        throw;
    }
    if (FRefused && FRefused->Path == AbsolutePath(fileName)) FRefused.reset();  // readable again
}

// ---- a refused file kept aside (guarantee 5) ---------------------------------------------------------------

namespace {

std::optional<struct stat> RegularFileStat(const String& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
}

int64_t ModifiedNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

String RenameCause(int e) {
    switch (e) {
        case EACCES: case EPERM: return "permissão negada";
        case EROFS: return "o disco só permite leitura";
        case ENOSPC: return "não há espaço livre no disco";
        case EBUSY: return "o arquivo está em uso";
        default: return std::strerror(e);
    }
}

}  // namespace

String TClientDataSet::AbsolutePath(const String& fileName) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return (error ? std::filesystem::path(fileName) : path).lexically_normal().string();
}

void TClientDataSet::RememberRefusedFile(const String& fileName) {
    std::optional<struct stat> st = RegularFileStat(fileName);
    if (!st) return;  // nothing there to lose
    FRefused = TRefusedFile{AbsolutePath(fileName), static_cast<uint64_t>(st->st_dev),
                            static_cast<uint64_t>(st->st_ino), static_cast<uint64_t>(st->st_size), ModifiedNs(*st)};
}

void TClientDataSet::KeepRefusedFileAside(const String& fileName) {
    if (!FRefused || FRefused->Path != AbsolutePath(fileName)) return;
    std::optional<struct stat> st = RegularFileStat(fileName);
    if (!st || static_cast<uint64_t>(st->st_dev) != FRefused->Device ||
        static_cast<uint64_t>(st->st_ino) != FRefused->Inode || static_cast<uint64_t>(st->st_size) != FRefused->Size ||
        ModifiedNs(*st) != FRefused->ModifiedNs) {
        FRefused.reset();  // not the file that was refused any more
        return;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const String base = fileName + ".ilegivel-" + stamp;
    String aside = base;
    struct stat taken {};
    for (int n = 2; ::lstat(aside.c_str(), &taken) == 0; ++n) aside = base + "-" + std::to_string(n);
    if (::rename(fileName.c_str(), aside.c_str()) != 0)
        throw EFileError("Não foi possível gravar '" + fileName + "': o arquivo que não pôde ser lido não foi " +
                         "guardado à parte (" + RenameCause(errno) + "), e nada foi gravado por cima dele");
    FRefused.reset();
    ShowMessage("O arquivo '" + fileName + "' não pôde ser lido; para não perdê-lo, ele foi guardado como '" +
                aside + "' antes de ser gravado de novo.");
}

void TClientDataSet::LoadPacketFile(const String& fileName) {
    std::shared_ptr<TPacketImpl> packet = ReadPacketFile(fileName);
    std::vector<uint64_t> offsets = std::move(packet->Offsets);
    ApplyPacket(std::move(packet), {"O arquivo '" + fileName + "'", "serve", "no arquivo"}, std::move(offsets));
}
