inherited frmDerived: TTestDerivedForm
  Caption = 'Derivado'
  inherited panMain: TTestPanel
    Caption = 'Principal 2'
    inherited btnOk: TTestControl
      Width = 75
    end
    object lblNew: TTestControl
      Caption = 'Novo'
      OnClick = btnOkClick
    end
  end
  inherited grdMain: TTestControl
    Columns = <
      item
        FieldName = 'CDSERVFILI'
        Width = 91
      end
      item
        FieldName = 'NMSERVICO'
        ReadOnly = True
      end>
  end
end
