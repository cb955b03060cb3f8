inherited frmHostGrid: TfrmHostGrid
  Left = 20
  Top = 20
  Caption = 'Grade'
  FormStyle = fsMDIChild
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
  object cdsTeste: TClientDataSet
    object cdsTesteCODIGO: TStringField
      DisplayLabel = 'C'#243'digo'
      FieldName = 'CODIGO'
    end
  end
end
