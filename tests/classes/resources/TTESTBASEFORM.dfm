object frmBase: TTestBaseForm
  Caption = 'Base'
  OnCreate = FormCreate
  object panMain: TTestPanel
    Caption = 'Principal'
    Font.Name = 'Arial'
    Font.Style = [tsBold]
    OnClick = panMainClick
    object btnOk: TTestControl
      Caption = 'OK'
      Link = edtName
      OnClick = btnOkClick
    end
  end
  object edtName: TTestControl
    Items.Strings = (
      'um'
      'dois')
    OnKey = edtNameKey
  end
  object grdMain: TTestControl
    Columns = <
      item
        FieldName = 'A'
      end
      item
        FieldName = 'B'
      end
      item
        FieldName = 'C'
      end>
  end
end
