object Form1: TForm1
  Left = 376
  Top = 281
  Width = 379
  Height = 291
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  OldCreateOrder = False
  Position = poDefaultPosOnly
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 12
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 371
    Height = 20
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object ComboBox1: TComboBox
      Left = 0
      Top = 0
      Width = 372
      Height = 20
      Style = csDropDownList
      Anchors = [akLeft, akTop, akRight]
      ItemHeight = 12
      TabOrder = 0
      OnSelect = ComboBox1Select
    end
  end
  object Panel2: TPanel
    Left = 0
    Top = 227
    Width = 371
    Height = 30
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object SpeedButton1: TSpeedButton
      Left = 0
      Top = 0
      Width = 30
      Height = 30
      Flat = True
      Glyph = 'PLAYPAUSE'
      OnClick = SpeedButton1Click
    end
    object Button1: TButton
      Left = 40
      Top = 3
      Width = 75
      Height = 25
      Caption = '追加'
      TabOrder = 0
      OnClick = Button1Click
    end
    object Button2: TButton
      Left = 128
      Top = 3
      Width = 75
      Height = 25
      Caption = 'クリア'
      TabOrder = 1
      OnClick = Button2Click
    end
    object CheckBox1: TCheckBox
      Left = 216
      Top = 7
      Width = 97
      Height = 17
      Caption = '壁紙ビデオ'
      Checked = True
      State = cbChecked
      TabOrder = 2
      OnClick = CheckBox1Click
    end
  end
  object Panel3: TPanel
    Left = 0
    Top = 24
    Width = 209
    Height = 113
    BevelOuter = bvNone
    Color = 1048592
    TabOrder = 2
    OnResize = Panel3Resize
  end
  object MediaPlayer1: TMediaPlayer
    Left = 0
    Top = 144
    Width = 29
    Height = 30
    VisibleButtons = [btPlay]
    AutoRewind = False
    Display = Panel3
    Visible = False
    TabOrder = 3
    OnNotify = MediaPlayer1Notify
  end
  object OpenDialog1: TOpenDialog
    Filter = 'すべて (*.*)|*.*'
    Options = [ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing]
    Left = 216
    Top = 24
  end
end
