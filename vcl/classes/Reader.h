// The form-definition reader: the text format of form definitions, and the creation of a component tree
// from one.
//
//     object frmX: TfrmX                 inherited frmX: TfrmX
//       Caption = 'Efetivos'               object panFiliServ: TPanel
//       Font.Name = 'MS Sans Serif'          Align = alTop
//       object pan: TPanel ... end           OnExit = panFiliServExit
//     end                                  end
//                                        end
//
// Values: integers, floats, 'strings' with '' inside and #NNN character codes (joined with +, and
// continued across lines), identifiers (True, alTop, clBlue, dtmDBGeral.adcGeral), sets [a, b], lists
// ( ... ), collections < item ... end ... >, binary data { hex }. Text in the definition is UTF-8; a #NNN
// code is a Unicode code point.
//
// Reading a definition onto a root: the root's own properties are set first; each child is found by
// name among the root's components ("inherited") or created through the class registry with the root as
// its owner ("object"), placed inside its enclosing component (SetParentComponent), stored in the root's
// published field of the same name, and configured. Events are bound to the root's handlers of the
// given names at once; component references are resolved after the whole definition is read. Then every
// component read gets Loaded(). Any error stops the reading with an EReadError that names the resource,
// the line and the name at fault.
#pragma once

#include "vcl/classes/TypInfo.h"

#include <string_view>

class EReadError : public Exception {
    using Exception::Exception;
};

// Parses a definition; resourceName appears in error messages.
TDfmObject ParseFormDefinition(std::string_view text, const String& resourceName);

// Reads a parsed definition onto root (whose class must be the definition's class or derive from it).
void ReadComponent(const TDfmObject& definition, TComponent* root, const String& resourceName);

// Finds the named resource in the loaded modules (FindResource), parses and reads it onto root; a missing
// resource raises EReadError.
void ReadComponentRes(const String& resourceName, TComponent* root);

// Reads the definitions of instance's class chain, base first: for each class from the oldest ancestor
// below `stopAt` down to the instance's own class, the resource named after the class in upper case
// (TFRMPADRAOGRID, then TFRMEFETIVOS) when the loaded modules hold one. Returns whether any was read.
// Loaded runs once for each component read, after the last definition of the chain.
bool InitInheritedComponent(TComponent* instance, const TClassInfo& stopAt);

// Forms and data modules are found by name by references such as dtmDBGeral.adcGeral.
void AddGlobalComponent(TComponent* component);
void RemoveGlobalComponent(TComponent* component);
TComponent* FindGlobalComponent(const String& name);
