inherited frmTesteGrid: TfrmTesteGrid
  Caption = 'Teste'
  inherited panMenu: TPanel
    inherited lblCodTela: TLabel
      Caption = 'TST00001'
    end
  end
  inherited pgcPadrao: TPageControl
    inherited tshPadrao: TTabSheet
      inherited panDbgPadrao: TPanel
        inherited scbFolhaDados: TScrollBox
          inherited dbgPadrao: TDBGrid
            Columns = <
              item
                FieldName = 'CODIGO'
                Width = 80
              end>
          end
        end
      end
    end
  end
  inherited panNavigator: TPanel
    inherited dbtNome: TDBText
      DataField = 'CODIGO'
    end
  end
  inherited dtsPadrao: TDataSource
    DataSet = cdsTeste
  end
  inherited msgPadrao: TMessages
    Messages.Strings = (
      'Excl|Apagar o registro?')
  end
  object cdsTeste: TClientDataSet
    object cdsTesteCODIGO: TStringField
      DisplayLabel = 'C'#243'digo'
      FieldName = 'CODIGO'
    end
  end
end
