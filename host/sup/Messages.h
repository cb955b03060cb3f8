// TMessages: a screen's message table.
//
// The table is a list of lines "key|text": the key is everything before the first "|", the text
// everything after it (further "|" belong to the text). Keys are compared exactly, letter case and
// blanks included; when a key stands on several lines the first one counts. A line without "|" holds
// no message and is skipped. In a form definition:
//
//     object msgPadrao: TMessages
//       Messages.Strings = (
//         'Excl|Confirma exclusão?'
//         'data_inf|Data deve ser informada')
//     end
//
// Asking for a key the table does not hold is a fault of the program, not of the user: it asserts in a
// debug build and raises Exception "Mensagem 'X' não cadastrada" in a release build.
#pragma once

#include "vcl/classes/Classes.h"

#include <map>

class TMessages : public TComponent {
    VCL_CLASS(TMessages)
public:
    explicit TMessages(TComponent* AOwner);
    ~TMessages() override;

    TStrings* Messages() const { return FMessages.get(); }

    String Msg(const String& key) const;
    bool HasMsg(const String& key) const;

private:
    void Rebuild();
    std::unique_ptr<TStrings> FMessages;
    std::map<String, String> FIndex;  // key -> text, rebuilt whenever the lines change
};
