object frmCtlMdi: TfrmCtlMdi
  Caption = 'Filha'
  FormStyle = fsMDIChild
  OnCreate = FormCreate
  object edtCampo: TEdit
    TabOrder = 0
  end
end
